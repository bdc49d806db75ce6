// What every account form does at the end of a step: one log line under the sign-in tag, and
// the caller's completion, when it gave one.
#pragma once

#include <functional>
#include <string>

#include "base/log.hpp"

namespace quarnel::ui::account::internal {

inline void diagnostic(const std::string& line) { base::logMessage(base::LogLevel::info, base::LogTag::Auth, line); }

inline void finishWith(const std::function<void()>& done) {
  if (done) done();
}

}  // namespace quarnel::ui::account::internal
