// A value whose subscribers hear about it only when it really changes: the published state of
// view models and the automation command center. Lives on one thread (the main executor);
// not safe to share between threads.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quarnel::base {

// Ends a subscription when cancelled or destroyed, whichever comes first. Outliving the
// observable is harmless. Move-only; an empty (default) subscription cancels nothing.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

template <std::equality_comparable T>
class Observable {
 public:
  using Callback = std::function<void(const T&)>;

  Observable()
    requires std::default_initializable<T>
      : Observable(T{}) {}
  explicit Observable(T initial) : state_(std::make_shared<State>(std::move(initial))) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& value() const { return state_->value; }

  // Stores `value` and notifies every subscriber, in subscription order, when it differs from
  // the stored one; an equal value changes and notifies nothing. Returns whether it changed.
  // A subscriber may set the value again, subscribe or cancel while being notified: a nested
  // change notifies everyone of the newer value, and the older value is not delivered to those
  // who had not heard it yet, so the last value each subscriber sees is the current one.
  bool set(T value) {
    if (state_->value == value) return false;
    state_->value = std::move(value);
    notify();
    return true;
  }

  // Stores `value` and notifies every subscriber also when it equals the stored one: for a
  // value each assignment of which is news, such as a message that a second failure repeats.
  void publish(T value) {
    state_->value = std::move(value);
    notify();
  }

  // Calls `callback` with the new value after each change, not with the current value now.
  [[nodiscard]] Subscription subscribe(Callback callback) {
    auto subscriber = std::make_shared<Subscriber>(Subscriber{std::move(callback)});
    state_->subscribers.push_back(subscriber);
    return Subscription([weakState = std::weak_ptr<State>(state_), weakSubscriber = std::weak_ptr<Subscriber>(subscriber)] {
      auto subscriber = weakSubscriber.lock();
      if (!subscriber) return;
      subscriber->active = false;
      if (auto state = weakState.lock()) std::erase(state->subscribers, subscriber);
    });
  }

 private:
  struct Subscriber {
    Callback callback;
    bool active = true;
  };
  struct State {
    explicit State(T initial) : value(std::move(initial)) {}
    T value;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    std::uint64_t changes = 0;
  };

  void notify() {
    // Work on copies: a callback may cancel, subscribe, set again or even destroy us.
    auto state = state_;
    auto change = ++state->changes;
    auto subscribers = state->subscribers;
    for (const auto& subscriber : subscribers) {
      if (state->changes != change) return;  // a nested set already told everyone the newer value
      if (subscriber->active) subscriber->callback(state->value);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace quarnel::base
