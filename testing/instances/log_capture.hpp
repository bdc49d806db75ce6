// Collects every diagnostic line ("[Tag] message") logged while it lives, for tests that check
// what the layer said and under which tag.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "testing/capturing_log_sink.hpp"

namespace quarnel::testing {

// Installs a capturing sink for its lifetime and puts the previous sink back after.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<CapturingLogSink>()) { previous_ = base::setLogSink(sink_); }
  ~LogCapture() { base::setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages() const { return sink_->entries(); }

  bool contains(const std::string& fragment) const {
    for (const auto& message : messages()) {
      if (message.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

  int count(const std::string& fragment) const {
    int found = 0;
    for (const auto& message : messages()) found += message.find(fragment) != std::string::npos;
    return found;
  }

 private:
  std::shared_ptr<CapturingLogSink> sink_;
  std::shared_ptr<base::LogSink> previous_;
};

}  // namespace quarnel::testing
