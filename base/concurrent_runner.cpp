#include "base/concurrent_runner.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/serial_queue.hpp"

namespace quarnel::base {

struct internal::ConcurrentRunnerState {
  std::string label;
  std::mutex mutex;
  std::condition_variable work;  // a task arrived, or the runner stops
  std::condition_variable idle;  // a task ended
  std::deque<Executor::Task> ready;
  int idleThreads = 0;
  int running = 0;
  int delayed = 0;  // delayed tasks not yet handed over
  bool stopping = false;
  bool idleLocked() const { return ready.empty() && running == 0 && delayed == 0; }
};

namespace {

using State = internal::ConcurrentRunnerState;

// The runner whose task the current thread is running, if any.
thread_local const State* currentRunner = nullptr;

void work(const std::shared_ptr<State>& state) {
  ::pthread_setname_np(::pthread_self(), state->label.substr(0, 15).c_str());
  currentRunner = state.get();
  std::unique_lock lock(state->mutex);
  while (true) {
    if (state->ready.empty()) {
      ++state->idleThreads;
      bool got = state->work.wait_for(lock, ConcurrentRunner::kThreadLinger,
                                      [&] { return state->stopping || !state->ready.empty(); });
      --state->idleThreads;
      if (!got || state->stopping) break;
    }
    auto task = std::move(state->ready.front());
    state->ready.pop_front();
    ++state->running;
    lock.unlock();
    task();
    task = nullptr;  // its captures go before the task counts as ended
    lock.lock();
    --state->running;
    state->idle.notify_all();
  }
  currentRunner = nullptr;
}

// Called with the state's lock held.
void startLocked(const std::shared_ptr<State>& state, Executor::Task task) {
  state->ready.push_back(std::move(task));
  // Every ready task has a thread to take it: an idle one, or one started now.
  if (static_cast<int>(state->ready.size()) > state->idleThreads) {
    std::thread([state] { work(state); }).detach();
  } else {
    state->work.notify_one();
  }
}

}  // namespace

ConcurrentRunner::ConcurrentRunner(std::string label)
    : state_(std::make_shared<State>()), timers_(std::make_unique<SerialQueue>(label + " timers")) {
  state_->label = std::move(label);
}

ConcurrentRunner::~ConcurrentRunner() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->ready);
  }
  dropped.clear();  // outside the lock: a task's captures may post here as they go
  timers_.reset();  // drops the delayed tasks; one being handed over finds the runner stopping
  state_->work.notify_all();
  state_->idle.notify_all();
  const int own = currentRunner == state_.get() ? 1 : 0;
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [&] { return state_->running <= own; });
}

void ConcurrentRunner::post(Task task) {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  startLocked(state_, std::move(task));
}

void ConcurrentRunner::postAfter(Duration delay, Task task) {
  if (delay <= Duration::zero()) return post(std::move(task));
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    ++state_->delayed;
  }
  timers_->postAfter(delay, [state = state_, task = std::move(task)]() mutable {
    std::lock_guard lock(state->mutex);
    --state->delayed;
    if (!state->stopping) startLocked(state, std::move(task));
    state->idle.notify_all();
  });
}

void ConcurrentRunner::waitUntilIdle() {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->stopping || state_->idleLocked(); });
}

}  // namespace quarnel::base
