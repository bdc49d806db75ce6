// Diagnostics. Every line begins with its component's tag in square brackets
// ("[Pipeline] ..."); where lines go is a replaceable sink, standard error by default, so
// tests can capture what was logged.
#pragma once

#include <memory>
#include <string_view>

namespace quarnel::base {

enum class LogLevel { debug, info, warn, error };

// The fixed list of component tags; each tag's name is its case name.
#define QUARNEL_LOG_TAG_CASES(X)                                                                            \
  X(Pipeline) X(Memory) X(OCR) X(Triangulation) X(ScrollBrain) X(SelfHealing) X(Exploration) X(TestExecution) \
  X(EventInjection) X(ActiveTarget) X(Capture) X(DirectStream) X(Scheduler) X(CloudSync) X(AgentLifecycle)    \
  X(AgentImport) X(InferenceClient) X(Auth) X(AgentExchange) X(MCP)

#define QUARNEL_LOG_TAG_CASE(name) name,
enum class LogTag { QUARNEL_LOG_TAG_CASES(QUARNEL_LOG_TAG_CASE) };
#undef QUARNEL_LOG_TAG_CASE

std::string_view logTagName(LogTag tag);

struct LogEntry {
  LogLevel level;
  LogTag tag;
  std::string_view message;  // as the caller wrote it
  std::string_view line;     // "[Tag] message", without a line break: what a text sink writes
};

// Receives one entry at a time: log() never calls a sink from two threads at once, so a sink
// needs no locking of its own. A sink must not log.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogEntry& entry) = 0;
};

// Installs `sink` for every later log() on any thread and returns the one it replaces;
// nullptr restores the standard-error sink.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);

void log(LogLevel level, LogTag tag, std::string_view message);

}  // namespace quarnel::base
