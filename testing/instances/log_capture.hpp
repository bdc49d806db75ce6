// Collects every diagnostic line ("[Tag] message") logged while it lives, for tests that check
// what the layer said and under which tag.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace quarnel::testing {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) { previous_ = base::setLogSink(sink_); }
  ~LogCapture() { base::setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->messages;
  }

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
  struct Sink final : base::LogSink {
    void write(const base::LogEntry& entry) override {
      std::lock_guard lock(mutex);
      messages.emplace_back(entry.line);  // "[Tag] message", so tests can check the tag too
    }
    mutable std::mutex mutex;
    std::vector<std::string> messages;
  };
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<base::LogSink> previous_;
};

}  // namespace quarnel::testing
