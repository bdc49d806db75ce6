// Hands the values a worker computes to observables that live on their owner's executor (the
// main loop the window reads them on): each change is posted there, in the order given, and
// dropped once the publisher has ended. The worker keeps its own copy of what it needs to read
// back; the observables are read and changed on the owner's executor only.
#pragma once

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

}  // namespace quarnel::base
