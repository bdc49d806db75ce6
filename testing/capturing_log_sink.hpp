// A log sink that keeps every diagnostic line, so a test can check what was logged (and that
// no secret was). Safe to write from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace quarnel::testing {

class CapturingLogSink final : public base::LogSink {
 public:
  void write(const base::LogEntry& entry) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(entry.line);
  }
  // Every line so far, each ended by a newline.
  std::string lines() const {
    std::lock_guard lock(mutex_);
    std::string joined;
    for (const auto& line : lines_) joined += line + "\n";
    return joined;
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace quarnel::testing
