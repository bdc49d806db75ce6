// A value whose subscribers hear about it only when it really changes: the published state of
// view models and the automation command center. Lives on one thread (the main executor);
// not safe to share between threads.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// The value lives in the observable itself; what its subscribers need (their list and the count
// of changes that tells a nested change) is made at the first subscription. Most published
// fields are never subscribed to: a project of 1,000 tests holds some 470,000 of them in its
// steps, and a shared state for each was most of what the steps took in memory.
template <std::equality_comparable T>
class Observable {
 public:
  using Callback = std::function<void(const T&)>;

  Observable()
    requires std::default_initializable<T>
      : value_() {}
  explicit Observable(T initial) : value_(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  ~Observable() {
    // Destroyed by one of its own subscribers: the value being delivered lives in the hub, so
    // the running callback and those not told yet still hear it.
    if (hub_) hub_->owner = nullptr;
  }

  const T& value() const { return hub_ && hub_->delivering ? *hub_->delivering : value_; }

  // Stores `value` and notifies every subscriber, in subscription order, when it differs from
  // the stored one; an equal value changes and notifies nothing. Returns whether it changed.
  // A subscriber may set the value again, subscribe or cancel while being notified: a nested
  // change notifies everyone of the newer value, and the older value is not delivered to those
  // who had not heard it yet, so the last value each subscriber sees is the current one.
  bool set(T value) {
    if (stored() == value) return false;
    stored() = std::move(value);
    notify();
    return true;
  }

  // Stores `value` and notifies every subscriber also when it equals the stored one: for a
  // value each assignment of which is news, such as a message that a second failure repeats.
  void publish(T value) {
    stored() = std::move(value);
    notify();
  }

  // Calls `callback` with the new value after each change, not with the current value now.
  [[nodiscard]] Subscription subscribe(Callback callback) {
    if (!hub_) hub_ = std::make_shared<Hub>(this);
    auto subscriber = std::make_shared<Subscriber>(Subscriber{std::move(callback)});
    hub_->subscribers.push_back(subscriber);
    return Subscription([weakHub = std::weak_ptr<Hub>(hub_), weakSubscriber = std::weak_ptr<Subscriber>(subscriber)] {
      auto subscriber = weakSubscriber.lock();
      if (!subscriber) return;
      subscriber->active = false;
      if (auto hub = weakHub.lock()) std::erase(hub->subscribers, subscriber);
    });
  }

 private:
  struct Subscriber {
    Callback callback;
    bool active = true;
  };
  struct Hub {
    explicit Hub(Observable* owner) : owner(owner) {}
    Observable* owner;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    std::uint64_t changes = 0;
    int notifying = 0;
    // The value while subscribers are being told of it: here rather than in the observable, so
    // that a subscriber destroying the observable does not free what the callbacks were handed.
    std::optional<T> delivering;
  };

  T& stored() { return hub_ && hub_->delivering ? *hub_->delivering : value_; }

  void notify() {
    if (!hub_ || hub_->subscribers.empty()) return;
    // Work on copies: a callback may cancel, subscribe, set again or even destroy us.
    auto hub = hub_;
    auto change = ++hub->changes;
    auto subscribers = hub->subscribers;
    if (hub->notifying++ == 0) hub->delivering.emplace(std::move(value_));
    for (const auto& subscriber : subscribers) {
      if (hub->changes != change) break;  // a nested set already told everyone the newer value
      if (subscriber->active) subscriber->callback(*hub->delivering);
    }
    if (--hub->notifying > 0) return;
    if (hub->owner) hub->owner->value_ = std::move(*hub->delivering);
    hub->delivering.reset();
  }

  T value_;
  std::shared_ptr<Hub> hub_;
};

}  // namespace quarnel::base
