// Diagnostics. Every message is built here, the same way for every writer: the level's marker,
// then the writing component's name in square brackets, then the text ("⚠️ [Bootstrap] Refresh
// failed for ..."), under one tag of the fixed list. Callers hand over the level, the tag, the
// component and the text, never a marker or a bracketed name of their own. Where messages go is
// a replaceable sink, standard error by default, so tests can capture what was logged.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quarnel::base {

// information, debug, error, warning, success, network, upload.
enum class LogLevel { debug, info, warn, error, success, network, upload };

// "ℹ️ ", "🐛 ", "❌ ", "⚠️ ", "✅ ", "🌐 ", "📤 ": each level's marker, one space after it.
std::string_view logLevelMarker(LogLevel level);

// The name of the component that writes, as its messages open with it in square brackets. A
// name written in the source is checked as it compiles: no brackets, never empty, so
// a call cannot leave it out or hand it over inside its text.
class LogComponent {
 public:
  template <std::size_t N>
  consteval LogComponent(const char (&name)[N]) : name_(name, N - 1) {  // NOLINT: a literal converts
    if (!fits(name_)) throw "a log component's name has no brackets and is never empty";
  }
  // A name known only at run time; one that does not fit gives none, and the tag's name is used.
  static LogComponent named(std::string_view name) { return LogComponent(fits(name) ? name : std::string_view{}); }

  std::string_view name() const { return name_; }

  // Not empty, no bracket or line break, no space at either end ("Multi-instance 6F1C…" fits).
  static constexpr bool fits(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name)
      if (c == '[' || c == ']' || c == '\n' || c == '\r' || c == '\t') return false;
    return true;
  }

 private:
  explicit LogComponent(std::string_view name) : name_(name) {}
  std::string_view name_;
};

// The fixed list of component tags; each tag's name is its case name, except SelfAuthor,
// whose name is "Self-Author".
#define QUARNEL_LOG_TAG_CASES(X)                                                                         \
  X(Pipeline) X(Memory) X(MemoryValidation) X(OCRFilter) X(OCR) X(Segmentation) X(AutoROI)               \
  X(Triangulation) X(EmbeddedImageDetection) X(ScrollBrain) X(Nesting) X(Contours) X(ImageProcessing)    \
  X(AnalysisVM) X(Sanitize) X(Branching) X(SelfHealing) X(SelfAuthor) X(Exploration) X(Enhance)          \
  X(Verify) X(Distill) X(Automation) X(Tournament) X(Tap) X(TapToDismiss) X(RUC) X(TestExecution)        \
  X(EventInjection) X(UDI) X(ActiveTarget) X(DragDrop) X(Inventory) X(BuiltInInteraction)                \
  X(DelayInteraction) X(Recollection) X(Platform) X(Device) X(Android) X(webclip) X(BuildPipeline)       \
  X(MacBridgeLoader) X(MigrationLoader) X(Preflight) X(Capture) X(ScreenCapture) X(RecordingService)     \
  X(DirectStream) X(Preview) X(AppActivator) X(Permissions) X(Window) X(Sleep) X(PoisonRecovery)         \
  X(SecondLaunchSentinel) X(NewQuarnelInstanceLauncher) X(GlobalDrop) X(DirectoryPicker) X(FileWatcher)  \
  X(FileLock) X(StoragePaths) X(DataMigration) X(GlobalSchedule) X(Scheduler) X(ProjectManager)          \
  X(TestSuites) X(TestHistory) X(CloudSync) X(AgentLifecycle) X(AgentImport) X(AgentSocket)              \
  X(AgentInject) X(AgentMCPStateWriter) X(XCUIAgent) X(NoOpEventInjector) X(InferenceClient)             \
  X(IdentityPoolClient) X(OllamaEngine) X(ClaudeEngine) X(Auth) X(Profile) X(API) X(Upload) X(Storage)   \
  X(Generation) X(Debug) X(CostEstimation) X(CostStorage) X(CostIntegration) X(CostDashboard)

#define QUARNEL_LOG_TAG_CASE(name) name,
enum class LogTag { QUARNEL_LOG_TAG_CASES(QUARNEL_LOG_TAG_CASE) };
#undef QUARNEL_LOG_TAG_CASE

std::string_view logTagName(LogTag tag);

struct LogEntry {
  LogLevel level;
  LogTag tag;
  std::string_view component;
  std::string_view message;  // "[Component] text"
  std::string_view text;     // the level's marker, then the message: the message as handed over
  std::string_view line;     // "[Tag] " and the text, without a line break: what a text sink writes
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

void log(LogLevel level, LogTag tag, LogComponent component, std::string_view text);

// For the writers handed whole messages ("[Bootstrap] Refresh failed ..."), such as the older
// namespace logger: the component is read from the message's opening brackets, or is the tag's
// name when it has none; a marker the message opens with names the level in place of `level`.
void logMessage(LogLevel level, LogTag tag, std::string_view message);

}  // namespace quarnel::base
