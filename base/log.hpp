// Diagnostics. Every line begins with its component's tag in square brackets
// ("[Pipeline] ..."); where lines go is a replaceable sink, standard error by default, so
// tests can capture what was logged.
#pragma once

#include <memory>
#include <string_view>

namespace quarnel::base {

enum class LogLevel { debug, info, warn, error };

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
