#include "base/serial_queue.hpp"

#include <pthread.h>

#include <future>
#include <memory>
#include <utility>

namespace quarnel::base {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()), thread_([state = state_] { run(state); }) {
  // Named after its queue (the system keeps 15 bytes), so that a process's threads can be told
  // apart in top, a debugger or /proc.
  ::pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
  std::deque<Task> ready;
  std::multimap<TimePoint, Task> delayed;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Destroyed outside the lock: a task's captures may post to this queue as they go.
    ready.swap(state_->ready);
    delayed.swap(state_->delayed);
  }
  ready.clear();
  delayed.clear();
  state_->wake.notify_all();
  state_->idle.notify_all();
  if (isCurrent()) {
    thread_.detach();  // destroyed by its own task: the thread owns the shared state it reads and ends at `stopping`
  } else {
    thread_.join();
  }
}

void SerialQueue::post(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->ready.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

void SerialQueue::postAfter(Duration delay, Task task) {
  if (delay <= Duration::zero()) return post(std::move(task));
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->delayed.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  state_->wake.notify_one();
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
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->stopping || state_->idleLocked(); });
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    if (state->stopping) return;
    auto now = std::chrono::steady_clock::now();
    // Delayed tasks that fell due join the posted ones at the back, in the order they fell due.
    while (!state->delayed.empty() && state->delayed.begin()->first <= now) {
      state->ready.push_back(std::move(state->delayed.begin()->second));
      state->delayed.erase(state->delayed.begin());
    }
    if (state->ready.empty()) {
      if (state->delayed.empty()) {
        state->wake.wait(lock, [&] { return state->stopping || !state->ready.empty() || !state->delayed.empty(); });
      } else {
        state->wake.wait_until(lock, state->delayed.begin()->first);
      }
      continue;
    }
    auto task = std::move(state->ready.front());
    state->ready.pop_front();
    state->running = true;
    lock.unlock();
    task();
    task = nullptr;  // its captures go before the queue counts as idle, and may end the queue
    lock.lock();
    state->running = false;
    if (state->idleLocked()) state->idle.notify_all();
  }
}

}  // namespace quarnel::base
