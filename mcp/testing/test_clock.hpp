// A manual clock for tests whose sleeps can also change the world: each sleep advances time
// and then runs the hook, as if the application had written its file meanwhile.
#pragma once

#include <functional>

#include "base/clock.hpp"

namespace quarnel::mcp {

class ScriptedClock final : public base::Clock {
 public:
  explicit ScriptedClock(base::Date start) : clock_(start) {}
  base::Date now() const override { return clock_.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    bool slept = clock_.sleepFor(duration, token);
    ++sleeps;
    if (onSleep) onSleep(clock_.now());
    return slept;
  }
  void advance(Duration duration) { clock_.advance(duration); }

  std::function<void(base::Date)> onSleep;
  int sleeps = 0;

 private:
  base::ManualClock clock_;
};

}  // namespace quarnel::mcp
