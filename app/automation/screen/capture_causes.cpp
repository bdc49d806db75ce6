/*
 * Keeps the open cause in a variable of each thread: a scope saves the old value, sets its own and
 * puts the old one back when it closes, so scopes must close in reverse order of opening.
 */
#include "app/automation/screen/capture_causes.hpp"

namespace quarnel::automation {
namespace {

thread_local CaptureCause currentCause = CaptureCause::other;

// Indexed by the enum's value, so the names must stay in the order of `CaptureCause`.
constexpr std::array<const char*, kCaptureCauseCount> kCauseNames{"recall", "settle", "step frame",
                                                                   "check",  "capture session", "other"};

}  // namespace

CaptureCauseScope::CaptureCauseScope(CaptureCause cause) : previous_(currentCause) { currentCause = cause; }

CaptureCauseScope::~CaptureCauseScope() { currentCause = previous_; }

CaptureCause CaptureCauseScope::current() { return currentCause; }

CaptureTally CaptureCounts::tally() const {
  CaptureTally out{};
  // Each count is read by itself, so captures going on meanwhile may show in one cause and not yet
  // in another.
  for (std::size_t i = 0; i < kCaptureCauseCount; ++i) out[i] = counts_[i].load(std::memory_order_relaxed);
  return out;
}

std::string describeCaptures(const CaptureTally& since, const CaptureTally& now) {
  std::string out;
  for (std::size_t i = 0; i < kCaptureCauseCount; ++i) {
    if (!out.empty()) out += ", ";
    out += kCauseNames[i];
    out += ' ';
    out += std::to_string(now[i] - since[i]);
  }
  return out;
}

}  // namespace quarnel::automation
