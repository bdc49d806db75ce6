// Repeat-until tapping: the stuck-value rule that ends a loop whose taps no longer change what
// the condition check sees.
#pragma once

#include <optional>
#include <string>

namespace quarnel::automation {

// The values a repeat-until loop's checks observed, one loop long. A value counts as stuck on
// its third sighting in a row (two taps that did not change it); a check that saw no value
// neither counts nor breaks the run.
class StuckValueTracker {
 public:
  // The trimmed value when it is now stuck, else nothing.
  std::optional<std::string> observe(const std::optional<std::string>& value);

 private:
  std::optional<std::string> lastValue_;
  int repeatCount_ = 0;
};

}  // namespace quarnel::automation
