#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quarnel::platform::direct_stream::internal {

/// A serial work queue on a thread of its own: blocks run one at a time in the order posted.
/// Destruction runs no further blocks after the one in progress and joins the thread.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> block);
  /// Blocks the caller until every block posted before the call has run.
  void waitUntilIdle();
  const std::string& label() const { return label_; }

 private:
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> blocks_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarnel::platform::direct_stream::internal
