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

std::string_view logLevelMarker(LogLevel level) {
  switch (level) {
    case LogLevel::info: return "\u2139\uFE0F ";
    case LogLevel::debug: return "\U0001F41B ";
    case LogLevel::error: return "\u274C ";
    case LogLevel::warn: return "\u26A0\uFE0F ";
    case LogLevel::success: return "\u2705 ";
    case LogLevel::network: return "\U0001F310 ";
    case LogLevel::upload: return "\U0001F4E4 ";
  }
  return "";
}

namespace {

void writeEntry(LogLevel level, LogTag tag, std::string_view component, std::string_view text) {
  auto tagName = logTagName(tag);
  if (component.empty()) component = tagName;
  auto marker = logLevelMarker(level);
  // "[Tag] " + marker + "[Component] " + text, with views into the one string.
  std::string line;
  line.reserve(tagName.size() + marker.size() + component.size() + text.size() + 6);
  line += '[';
  line += tagName;
  line += "] ";
  const auto textAt = line.size();
  line += marker;
  const auto messageAt = line.size();
  line += '[';
  line += component;
  line += "] ";
  line += text;
  const std::string_view all(line);
  auto& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  slot.sink->write(LogEntry{level, tag, all.substr(messageAt + 1, component.size()), all.substr(messageAt),
                            all.substr(textAt), all});
}

constexpr LogLevel kLevels[] = {LogLevel::debug,   LogLevel::info,    LogLevel::warn,  LogLevel::error,
                                LogLevel::success, LogLevel::network, LogLevel::upload};

}  // namespace

void log(LogLevel level, LogTag tag, LogComponent component, std::string_view text) {
  writeEntry(level, tag, component.name(), text);
}

void logMessage(LogLevel level, LogTag tag, std::string_view message) {
  for (auto marked : kLevels) {
    if (message.starts_with(logLevelMarker(marked))) {
      level = marked;
      message.remove_prefix(logLevelMarker(marked).size());
      break;
    }
  }
  std::string_view component;
  if (message.starts_with('[')) {
    auto close = message.find("] ");
    if (close != std::string_view::npos && LogComponent::fits(message.substr(1, close - 1))) {
      component = message.substr(1, close - 1);
      message.remove_prefix(close + 2);
    }
  }
  writeEntry(level, tag, component, message);
}

}  // namespace quarnel::base
