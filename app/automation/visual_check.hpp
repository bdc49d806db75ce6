// The verdict of a visual check: whether a plain-words condition holds on the device screen.
#pragma once

#include <string>

namespace quarnel::automation {

struct VisualCheckOutcome {
  enum class Kind { passed, failed, unavailable };
  Kind kind = Kind::unavailable;
  std::string reason;  // why no verdict was reached; empty for the other kinds

  static VisualCheckOutcome passed() { return {Kind::passed, {}}; }
  static VisualCheckOutcome failed() { return {Kind::failed, {}}; }
  static VisualCheckOutcome unavailable(std::string reason) { return {Kind::unavailable, std::move(reason)}; }
  bool operator==(const VisualCheckOutcome&) const = default;

  static constexpr const char* kCancelled = "Cancelled before the condition could be evaluated.";
  static constexpr const char* kNoScreen = "The device screen could not be captured.";
  static constexpr const char* kNoAnswer = "The AI evaluation service did not respond after retries.";
};

}  // namespace quarnel::automation
