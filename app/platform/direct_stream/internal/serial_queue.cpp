/*
 * A worker thread takes blocks from a deque under one mutex, with one condition for new work and
 * another for waiters.
 */
#include "app/platform/direct_stream/internal/serial_queue.hpp"

namespace quarnel::platform::direct_stream::internal {

// thread_ is declared last, so the mutex, conditions and flags that run() uses exist before it
// starts.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    blocks_.clear();
  }
  wake_.notify_all();
  idle_.notify_all();
  thread_.join();
}

void SerialQueue::post(std::function<void()> block) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    blocks_.push_back(std::move(block));
  }
  wake_.notify_one();
}

void SerialQueue::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || (blocks_.empty() && !running_); });
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
    if (stopping_) return;
    auto block = std::move(blocks_.front());
    blocks_.pop_front();
    // The block has left the deque, so only this flag keeps waitUntilIdle from returning while it
    // runs unlocked.
    running_ = true;
    lock.unlock();
    block();
    lock.lock();
    running_ = false;
    if (blocks_.empty()) idle_.notify_all();
  }
}

}  // namespace quarnel::platform::direct_stream::internal
