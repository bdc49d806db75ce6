// The life both bus signal listeners share: a thread of its own, the pipe that tells it to
// stop, and the status it reports to the main thread, which can wait on a change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quarnel::platform::direct_stream::internal {

/// Owns the listener thread and its stop pipe. start and stop belong to the main thread.
class SignalListenerThread {
 public:
  SignalListenerThread() = default;
  ~SignalListenerThread();
  SignalListenerThread(const SignalListenerThread&) = delete;
  SignalListenerThread& operator=(const SignalListenerThread&) = delete;

  /// Makes the stop pipe and runs `body` on the thread; false, with no thread, when no pipe
  /// could be made.
  bool start(std::function<void()> body);
  /// Turns the stop descriptor readable, waits for the thread, and closes both ends of the
  /// pipe. Nothing happens when it never started.
  void stop();
  /// Readable once stop() was called; -1 before start().
  int stopDescriptor() const { return stopRead_; }

 private:
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::thread thread_;
};

/// A status the listener thread sets and the main thread reads or waits on.
template <typename Status>
class SignalListenerStatus {
 public:
  explicit SignalListenerStatus(Status initial) : status_(initial) {}

  Status get() const {
    std::lock_guard lock(mutex_);
    return status_;
  }

  void set(Status next) {
    {
      std::lock_guard lock(mutex_);
      status_ = next;
    }
    changed_.notify_all();
  }

  /// Sets `next` only while the status is still `from`; either way waiters are woken.
  void replace(Status from, Status next) {
    std::lock_guard lock(mutex_);
    if (status_ == from) status_ = next;
    changed_.notify_all();
  }

  /// Blocks up to `limit` while the status is `current`, then returns the status.
  Status waitWhile(Status current, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return status_ != current; });
    return status_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Status status_;
};

}  // namespace quarnel::platform::direct_stream::internal
