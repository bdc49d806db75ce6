// How a callback that may arrive after its owner is gone (a posted task, a timer, a completion
// from another thread) finds out: the owner keeps a Lifetime, the callback captures a Watch of
// it and checks the watch before it touches the owner. The one idiom for late callbacks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace quarnel::base {

class Lifetime {
  struct State {
    std::mutex mutex;
    std::atomic<bool> alive{true};
  };

 public:
  // What a callback captures: cheap to copy, safe to check on any thread.
  class Watch {
   public:
    Watch() = default;  // watches nothing: never alive

    // Checked on the executor the owner lives and ends on, this answers for the whole callback.
    // Checked on another thread it can be overtaken at once by the owner's end; such a
    // callback uses runIfAlive instead.
    bool alive() const {
      const auto state = state_.lock();
      return state && state->alive.load();
    }
    explicit operator bool() const { return alive(); }

    // For a callback on another thread: runs `work` only while the owner is alive, and the
    // owner's end waits until it returns. `work` must not end the owner's lifetime itself.
    // Returns whether it ran.
    template <class Work>
    bool runIfAlive(Work&& work) const {
      const auto state = state_.lock();
      if (!state) return false;
      std::lock_guard lock(state->mutex);
      if (!state->alive.load()) return false;
      std::forward<Work>(work)();
      return true;
    }

   private:
    friend class Lifetime;
    explicit Watch(std::weak_ptr<State> state) : state_(std::move(state)) {}
    std::weak_ptr<State> state_;
  };

  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  Watch watch() const { return Watch(state_); }

  // Every watch handed out, and every later one, is dead from here on; waits for a runIfAlive
  // in progress on another thread. An owner whose destructor does work that may call back ends
  // its lifetime first.
  void end() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->alive.store(false);
    }
    state_.reset();
  }
  // Ends the watches handed out so far and starts afresh: for an owner that drops what it asked
  // for (a cancel) and goes on living.
  void renew() {
    end();
    state_ = std::make_shared<State>();
  }

  // `callback` wrapped to do nothing once the owner is gone; what it returns is dropped.
  template <class Callback>
  auto guard(Callback callback) const {
    return [watch = watch(), callback = std::move(callback)](auto&&... args) mutable {
      if (watch) callback(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quarnel::base
