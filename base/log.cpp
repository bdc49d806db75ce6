#include "base/log.hpp"

#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace quarnel::base {
namespace {

#define QUARNEL_LOG_TAG_NAME(name) std::string_view{#name},
constexpr std::array kTagNames{QUARNEL_LOG_TAG_CASES(QUARNEL_LOG_TAG_NAME)};
#undef QUARNEL_LOG_TAG_NAME

class StandardErrorSink final : public LogSink {
 public:
  void write(const LogEntry& entry) override {
    std::string text(entry.line);
    text += '\n';
    // One write per line keeps lines whole when other code writes to standard error too.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
};

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink = std::make_shared<StandardErrorSink>();
};

// Built on first use, so logging from another file's static initialiser finds it ready.
SinkSlot& sinkSlot() {
  static SinkSlot slot;
  return slot;
}

}  // namespace

std::string_view logTagName(LogTag tag) {
  // The one tag whose name is not a C++ identifier.
  if (tag == LogTag::SelfAuthor) return "Self-Author";
  return kTagNames.at(static_cast<std::size_t>(tag));
}

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
  if (!sink) sink = std::make_shared<StandardErrorSink>();
  auto& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.sink, std::move(sink));
}

void log(LogLevel level, LogTag tag, std::string_view message) {
  auto name = logTagName(tag);
  std::string line;
  line.reserve(name.size() + message.size() + 3);
  line += '[';
  line += name;
  line += "] ";
  line += message;
  auto& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  slot.sink->write(LogEntry{level, tag, message, line});
}

}  // namespace quarnel::base
