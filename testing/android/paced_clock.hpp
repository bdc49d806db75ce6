// Manual time that also lets a little real time pass at each sleep, so a stand-in process that
// was just asked to quit or signalled has ended before the next check looks for it. The code
// under test sees whole seconds pass at once; the test takes a few milliseconds per sleep.
#pragma once

#include <chrono>
#include <thread>

#include "base/clock.hpp"

namespace quarnel::testing {

class PacedClock final : public base::Clock {
 public:
  std::chrono::milliseconds pace{50};

  base::Date now() const override { return manual_.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    std::this_thread::sleep_for(pace);
    return manual_.sleepFor(duration, token);
  }
  double elapsedSeconds() const { return std::chrono::duration<double>(manual_.now() - base::Date{}).count(); }

 private:
  base::ManualClock manual_;
};

}  // namespace quarnel::testing
