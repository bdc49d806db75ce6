// Hands the values a worker computes to observables that live on their owner's executor (the
// main loop the window reads them on): each change is posted there, in the order given, and
// dropped once the publisher has ended. The worker keeps its own copy of what it needs to read
// back; the observables are read and changed on the owner's executor only.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::base {

class ObservablePublisher {
 public:
  explicit ObservablePublisher(Executor& owner) : owner_(owner) {}
  ObservablePublisher(const ObservablePublisher&) = delete;
  ObservablePublisher& operator=(const ObservablePublisher&) = delete;

  // From any thread. `target` must live until this publisher ends, which happens on the
  // owner's executor (so the check there answers for the whole change).
  template <class T>
  void set(Observable<T>& target, std::type_identity_t<T> value) {
    owner_.post([&target, value = std::move(value), alive = lifetime_.watch()]() mutable {
      if (alive) target.set(std::move(value));
    });
  }

  Executor& owner() const { return owner_; }

 private:
  Executor& owner_;
  Lifetime lifetime_;
};

// The whole state of a service that several threads change, shown on its owner's executor: each
// publication copies the state under the service's own lock and numbers the copy there, so the
// numbers follow the order the state changed in; the owner shows a copy only when none newer has
// been shown, since copies posted from several threads may arrive out of that order. A
// publication made on the owner's thread (the thread that made the publisher) is shown at once,
// so callers there see the change when the call returns.
template <class Snapshot>
class SnapshotPublisher {
 public:
  // `show` sets the observables from a snapshot; `current()` turns false once a subscriber it
  // called has shown a newer one, after which the older snapshot must set nothing more.
  using Show = std::function<void(Snapshot&& snapshot, const std::function<bool()>& current)>;

  SnapshotPublisher(Executor& owner, Show show) : owner_(owner), show_(std::move(show)) {}
  ~SnapshotPublisher() { lifetime_.end(); }
  SnapshotPublisher(const SnapshotPublisher&) = delete;
  SnapshotPublisher& operator=(const SnapshotPublisher&) = delete;

  // From any thread, with `mutex` not held: `take` copies the state while it is held.
  template <class Mutex, class Take>
  void publish(Mutex& mutex, Take&& take) {
    Snapshot snapshot;
    std::uint64_t number = 0;
    {
      std::lock_guard lock(mutex);
      snapshot = take();
      number = ++taken_;
    }
    if (std::this_thread::get_id() == ownerThread_) return show(std::move(snapshot), number);
    owner_.post([this, alive = lifetime_.watch(), snapshot = std::move(snapshot), number]() mutable {
      if (alive) show(std::move(snapshot), number);
    });
  }

 private:
  void show(Snapshot&& snapshot, std::uint64_t number) {
    if (number <= shown_) return;
    shown_ = number;
    show_(std::move(snapshot), [this, number] { return shown_ == number; });
  }

  Executor& owner_;
  Show show_;
  const std::thread::id ownerThread_ = std::this_thread::get_id();
  std::uint64_t taken_ = 0;  // under the publishing service's lock
  std::uint64_t shown_ = 0;  // on the owner's executor
  Lifetime lifetime_;
};

}  // namespace quarnel::base
