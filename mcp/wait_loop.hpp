// One thread that runs timed work in due order: the waits of the server's long polls hold no
// thread of their own, so any number of them may wait at once. Due times are read on the
// given clock, which also does the sleeping; a timer added before the one slept for wakes it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/cancellation.hpp"
#include "base/clock.hpp"

namespace quarnel::mcp {

class WaitLoop {
 public:
  explicit WaitLoop(base::Clock& clock);
  // Runs what is due no more: the pending work is dropped, the work under way finishes.
  ~WaitLoop();
  WaitLoop(const WaitLoop&) = delete;
  WaitLoop& operator=(const WaitLoop&) = delete;

  // From any thread, the loop's own included: `work` runs on the loop once `delay` has passed
  // on the clock. Work of the same due time runs in the order it was added.
  void after(base::Clock::Duration delay, std::function<void()> work);

 private:
  void run();

  base::Clock& clock_;
  std::mutex mutex_;
  std::condition_variable added_;
  std::multimap<base::Date, std::function<void()>> due_;
  base::CancellationToken sleeping_;  // cancelled to wake the loop's sleep early
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarnel::mcp
