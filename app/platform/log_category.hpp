// What a diagnostic message is made of: a level marker, the text (which begins with the
// writing component's name in square brackets) and one tag of the fixed category list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::platform {

#define QUARNEL_LOG_CATEGORY_CASES(X)                                                                              \
  X(Pipeline, "Pipeline") X(Memory, "Memory") X(MemoryValidation, "MemoryValidation") X(OCRFilter, "OCRFilter")     \
  X(OCR, "OCR") X(Segmentation, "Segmentation") X(AutoROI, "AutoROI") X(Triangulation, "Triangulation")             \
  X(EmbeddedImageDetection, "EmbeddedImageDetection") X(ScrollBrain, "ScrollBrain") X(Nesting, "Nesting")           \
  X(Contours, "Contours") X(ImageProcessing, "ImageProcessing") X(AnalysisVM, "AnalysisVM") X(Sanitize, "Sanitize") \
  X(Branching, "Branching") X(SelfHealing, "SelfHealing") X(SelfAuthor, "Self-Author") X(Exploration, "Exploration") \
  X(Enhance, "Enhance") X(Verify, "Verify") X(Distill, "Distill") X(Automation, "Automation")                       \
  X(Tournament, "Tournament") X(Tap, "Tap") X(TapToDismiss, "TapToDismiss") X(RUC, "RUC")                          \
  X(TestExecution, "TestExecution") X(EventInjection, "EventInjection") X(UDI, "UDI") X(ActiveTarget, "ActiveTarget") \
  X(DragDrop, "DragDrop") X(Inventory, "Inventory") X(BuiltInInteraction, "BuiltInInteraction")                     \
  X(DelayInteraction, "DelayInteraction") X(Recollection, "Recollection") X(Platform, "Platform") X(Device, "Device") \
  X(Android, "Android") X(webclip, "webclip") X(BuildPipeline, "BuildPipeline") X(MacBridgeLoader, "MacBridgeLoader") \
  X(MigrationLoader, "MigrationLoader") X(Preflight, "Preflight") X(Capture, "Capture")                             \
  X(ScreenCapture, "ScreenCapture") X(RecordingService, "RecordingService") X(DirectStream, "DirectStream")         \
  X(Preview, "Preview") X(AppActivator, "AppActivator") X(Permissions, "Permissions") X(Window, "Window")           \
  X(Sleep, "Sleep") X(PoisonRecovery, "PoisonRecovery") X(SecondLaunchSentinel, "SecondLaunchSentinel")             \
  X(NewQuarnelInstanceLauncher, "NewQuarnelInstanceLauncher") X(GlobalDrop, "GlobalDrop")                          \
  X(DirectoryPicker, "DirectoryPicker") X(FileWatcher, "FileWatcher") X(FileLock, "FileLock")                       \
  X(StoragePaths, "StoragePaths") X(DataMigration, "DataMigration") X(GlobalSchedule, "GlobalSchedule")             \
  X(Scheduler, "Scheduler") X(ProjectManager, "ProjectManager") X(TestSuites, "TestSuites")                         \
  X(TestHistory, "TestHistory") X(CloudSync, "CloudSync") X(AgentLifecycle, "AgentLifecycle")                       \
  X(AgentImport, "AgentImport") X(AgentSocket, "AgentSocket") X(AgentInject, "AgentInject")                         \
  X(AgentMCPStateWriter, "AgentMCPStateWriter") X(XCUIAgent, "XCUIAgent") X(NoOpEventInjector, "NoOpEventInjector") \
  X(InferenceClient, "InferenceClient") X(IdentityPoolClient, "IdentityPoolClient") X(OllamaEngine, "OllamaEngine") \
  X(ClaudeEngine, "ClaudeEngine") X(Auth, "Auth") X(Profile, "Profile") X(API, "API") X(Upload, "Upload")           \
  X(Storage, "Storage") X(Generation, "Generation") X(Debug, "Debug") X(CostEstimation, "CostEstimation")           \
  X(CostStorage, "CostStorage") X(CostIntegration, "CostIntegration") X(CostDashboard, "CostDashboard")

#define QUARNEL_LOG_CATEGORY_CASE(name, raw) name,
enum class LogCategory { QUARNEL_LOG_CATEGORY_CASES(QUARNEL_LOG_CATEGORY_CASE) };
#undef QUARNEL_LOG_CATEGORY_CASE

std::string_view rawValue(LogCategory category);
// The case whose tag equals `text` exactly (letter case counts).
std::optional<LogCategory> logCategoryFromRawValue(std::string_view text);

enum class DiagnosticLevel { information, debug, error, warning, success, network, upload };

// "ℹ️ ", "🐛 ", "❌ ", "⚠️ ", "✅ ", "🌐 ", "📤 ".
std::string_view levelMarker(DiagnosticLevel level);

struct Diagnostic {
  DiagnosticLevel level;
  std::string text;  // the marker followed by the message
  LogCategory category;
};

Diagnostic makeDiagnostic(DiagnosticLevel level, std::string_view message, LogCategory category);

// Builds the message and hands it to the application's log when its category is one of the
// log's own tags; messages of other categories are built and dropped. Never affects the caller.
void diagnose(DiagnosticLevel level, LogCategory category, std::string_view message);

}  // namespace quarnel::platform
