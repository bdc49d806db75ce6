#include "base/serial_queue.hpp"

#include <pthread.h>

#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace quarnel::base {

using TimePoint = std::chrono::steady_clock::time_point;
using Task = Executor::Task;

struct internal::SerialQueueState {
  std::string label;
  bool shared = true;
  std::mutex mutex;
  std::condition_variable wake;  // own thread: work arrived, a delay ended early, or the queue stops
  std::condition_variable idle;  // the queue went idle, or the task in progress ended
  std::deque<Task> ready;
  std::multimap<TimePoint, Task> delayed;  // equal times keep their posting order
  bool running = false;
  bool scheduled = false;  // shared: handed to the pool, and not yet given back by the thread draining it
  bool stopping = false;
  std::atomic<std::thread::id> runner{};  // the thread inside a task of this queue, if any
  bool idleLocked() const { return ready.empty() && delayed.empty() && !running; }

  // Moves the delayed tasks due by `now` to the back of the ready ones, in the order they fell due.
  void promoteDueLocked(TimePoint now) {
    while (!delayed.empty() && delayed.begin()->first <= now) {
      ready.push_back(std::move(delayed.begin()->second));
      delayed.erase(delayed.begin());
    }
  }

  // Runs the first ready task outside the lock (held on entry and on return), with the queue
  // marked running on this thread meanwhile.
  void runFrontLocked(std::unique_lock<std::mutex>& lock) {
    auto task = std::move(ready.front());
    ready.pop_front();
    running = true;
    runner = std::this_thread::get_id();
    lock.unlock();
    task();
    task = nullptr;  // its captures go before the queue counts as idle, and may end the queue
    lock.lock();
    runner = std::thread::id();
    running = false;
  }
};

namespace {

using State = internal::SerialQueueState;

void nameThisThread(const std::string& label) {
  // The system keeps 15 bytes; the name tells a process's threads apart in top, a debugger or /proc.
  ::pthread_setname_np(::pthread_self(), label.substr(0, 15).c_str());
}

// The threads that run the shared queues. A queue with work is handed over once (its
// `scheduled` flag) and one thread drains it, so its tasks never run at once. Whenever there
// are more queues waiting than idle threads, a thread is started: a task that blocks holds
// its own queue only. Idle threads end after a while, so an idle program keeps few.
class Pool {
 public:
  static Pool& instance() {
    // Never destroyed: threads may still be parked in it while the program's statics go.
    static Pool* pool = new Pool;
    return *pool;
  }

  void schedule(std::shared_ptr<State> state) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(state));
    if (static_cast<int>(waiting_.size()) > idle_ + starting_) {
      ++starting_;
      std::thread([this] { work(); }).detach();
    } else {
      wake_.notify_one();
    }
  }

 private:
  void work() {
    nameThisThread("queue pool");
    std::string named = "queue pool";
    std::unique_lock lock(mutex_);
    --starting_;
    while (true) {
      if (waiting_.empty()) {
        ++idle_;
        bool got = wake_.wait_for(lock, SerialQueue::kPoolThreadLinger, [&] { return !waiting_.empty(); });
        --idle_;
        if (!got) break;
      }
      auto state = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      if (named != state->label) {
        nameThisThread(state->label);
        named = state->label;
      }
      drain(state);
      state.reset();  // the queue's state may go with the last task's captures; outside the pool's lock
      lock.lock();
    }
  }

  // Runs the queue's ready tasks until none is left, then gives the queue back.
  static void drain(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->stopping && !state->ready.empty()) {
      state->runFrontLocked(lock);
      state->idle.notify_all();  // idle, or a destructor waiting for this task to end
    }
    state->scheduled = false;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<State>> waiting_;  // queues with work and no thread yet
  int idle_ = 0;
  int starting_ = 0;  // started threads that have not reached the queue yet
};

// Hands a shared queue to the pool unless it is already there. Called with the queue's lock held.
void scheduleLocked(const std::shared_ptr<State>& state) {
  if (state->scheduled || state->stopping || state->ready.empty()) return;
  state->scheduled = true;
  Pool::instance().schedule(state);
}

// The one thread on which every shared queue's delayed tasks wait until due.
class Timers {
 public:
  static Timers& instance() {
    static Timers* timers = new Timers;  // never destroyed, as the pool
    return *timers;
  }

  void wakeAt(TimePoint due, std::weak_ptr<State> state) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    bool earliest = pending_.empty() || due < pending_.begin()->first;
    pending_.emplace(due, std::move(state));
    if (earliest) wake_.notify_one();
  }

 private:
  void run() {
    nameThisThread("queue timers");
    std::unique_lock lock(mutex_);
    while (true) {
      if (pending_.empty()) {
        wake_.wait(lock, [&] { return !pending_.empty(); });
        continue;
      }
      auto now = std::chrono::steady_clock::now();
      if (pending_.begin()->first > now) {
        wake_.wait_until(lock, pending_.begin()->first);
        continue;
      }
      std::vector<std::weak_ptr<State>> due;
      while (!pending_.empty() && pending_.begin()->first <= now) {
        due.push_back(std::move(pending_.begin()->second));
        pending_.erase(pending_.begin());
      }
      lock.unlock();
      for (auto& weak : due) {
        auto state = weak.lock();
        if (!state) continue;  // the queue is gone, and its delayed tasks with it
        std::lock_guard stateLock(state->mutex);
        state->promoteDueLocked(now);
        scheduleLocked(state);
      }
      due.clear();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<TimePoint, std::weak_ptr<State>> pending_;
  bool started_ = false;
};

}  // namespace

SerialQueue::SerialQueue(std::string label, Thread thread) : label_(std::move(label)), state_(std::make_shared<State>()) {
  state_->label = label_;
  state_->shared = thread == Thread::shared;
  if (!state_->shared) {
    thread_ = std::thread([state = state_] { runOwnThread(state); });
    ::pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
  }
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
  bool fromOwnTask = isCurrent();
  if (!state_->shared) {
    if (fromOwnTask) {
      thread_.detach();  // destroyed by its own task: the thread owns the shared state it reads and ends at `stopping`
    } else {
      thread_.join();
    }
    return;
  }
  // Destroyed by its own task, the pool thread holds the state until that task returns.
  if (fromOwnTask) return;
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return !state_->running; });
}

bool SerialQueue::isCurrent() const { return state_->runner.load() == std::this_thread::get_id(); }

void SerialQueue::post(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->ready.push_back(std::move(task));
    if (state_->shared) {
      scheduleLocked(state_);
      return;
    }
  }
  state_->wake.notify_one();
}

void SerialQueue::postAfter(Duration delay, Task task) {
  if (delay <= Duration::zero()) return post(std::move(task));
  auto due = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->delayed.emplace(due, std::move(task));
  }
  if (state_->shared) {
    Timers::instance().wakeAt(due, state_);
  } else {
    state_->wake.notify_one();
  }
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

void SerialQueue::runOwnThread(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    if (state->stopping) return;
    state->promoteDueLocked(std::chrono::steady_clock::now());
    if (state->ready.empty()) {
      if (state->delayed.empty()) {
        state->wake.wait(lock, [&] { return state->stopping || !state->ready.empty() || !state->delayed.empty(); });
      } else {
        state->wake.wait_until(lock, state->delayed.begin()->first);
      }
      continue;
    }
    state->runFrontLocked(lock);
    if (state->idleLocked()) state->idle.notify_all();
  }
}

}  // namespace quarnel::base
