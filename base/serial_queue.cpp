#include "base/serial_queue.hpp"

#include <future>
#include <memory>
#include <utility>

namespace quarnel::base {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  std::deque<Task> ready;
  std::multimap<TimePoint, Task> delayed;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Destroyed outside the lock: a task's captures may post to this queue as they go.
    ready.swap(ready_);
    delayed.swap(delayed_);
  }
  ready.clear();
  delayed.clear();
  wake_.notify_all();
  idle_.notify_all();
  thread_.join();
}

void SerialQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    ready_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialQueue::postAfter(Duration delay, Task task) {
  if (delay <= Duration::zero()) return post(std::move(task));
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    delayed_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  wake_.notify_one();
}

void SerialQueue::runAndWait(const Task& task) {
  if (isCurrent()) return task();
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  post([&task, done] {
    task();
    done->set_value();
  });
  finished.wait();  // a dropped task breaks its promise, which ends the wait too
}

void SerialQueue::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || idleLocked(); });
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (stopping_) return;
    auto now = std::chrono::steady_clock::now();
    // Delayed tasks that fell due join the posted ones at the back, in the order they fell due.
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    if (ready_.empty()) {
      if (delayed_.empty()) {
        wake_.wait(lock, [this] { return stopping_ || !ready_.empty() || !delayed_.empty(); });
      } else {
        wake_.wait_until(lock, delayed_.begin()->first);
      }
      continue;
    }
    auto task = std::move(ready_.front());
    ready_.pop_front();
    running_ = true;
    lock.unlock();
    task();
    task = nullptr;  // its captures go before the queue counts as idle
    lock.lock();
    running_ = false;
    if (idleLocked()) idle_.notify_all();
  }
}

}  // namespace quarnel::base
