#include "app/scheduler/scheduler_progress.hpp"

#include <filesystem>
#include <sstream>

namespace quarnel::scheduler {

using Type = SchedulerLogEntry::Type;

std::string countOfTests(int count) { return std::to_string(count) + (count == 1 ? " test" : " tests"); }

SchedulerProgressViewModel::SchedulerProgressViewModel(base::Executor& mainExecutor, base::Clock& clock)
    : main_(mainExecutor), clock_(clock), alive_(std::make_shared<SchedulerProgressViewModel*>(this)) {}

SchedulerProgressViewModel::~SchedulerProgressViewModel() = default;

void SchedulerProgressViewModel::appendLog(std::string message, Type type) {
  auto entries = log.value();
  entries.push_back({base::Uuid::random(), clock_.now(), std::move(message), type});
  if (type == Type::buildOutput) ++buildOutputLines_;
  log.set(std::move(entries));
}

void SchedulerProgressViewModel::beginScheduledRun(const std::string& eventName) {
  stage.set(SchedulerRunStage::preparing(eventName));
  detailMessage.set("Preparing scheduled run...");
  appendLog("Starting scheduled run: " + eventName, Type::info);
}

void SchedulerProgressViewModel::beginResolvingTarget(const std::string& description) {
  stage.set(SchedulerRunStage::resolvingTests());
  detailMessage.set("Finding tests for: " + description);
  appendLog("Resolving target: " + description, Type::info);
}

void SchedulerProgressViewModel::reportFoundTests(int count) {
  detailMessage.set("Found " + countOfTests(count) + " to run");
  appendLog("Found " + std::to_string(count) + " test(s)", Type::success);
}

void SchedulerProgressViewModel::beginBuild(const std::string& projectPath, const std::string& identifier) {
  stage.set(SchedulerRunStage::building());
  detailMessage.set("Starting build...");
  appendLog("Building iOS app...", Type::info);
  appendLog("  Project: " + std::filesystem::path(projectPath).filename().string(), Type::info);
  appendLog("  Bundle ID: " + identifier, Type::info);
}

void SchedulerProgressViewModel::reportBuildCompleted(const std::string& appName, const std::string& deviceName) {
  detailMessage.set("Built " + appName + " for " + deviceName);
  appendLog("Build completed: " + appName, Type::success);
}

void SchedulerProgressViewModel::reportBuildFailed(const std::string& errorText) {
  stage.set(SchedulerRunStage::failed("Build failed"));
  detailMessage.set("Build failed");
  appendLog("Build failed", Type::error);
  std::istringstream lines(errorText);
  int shown = 0;
  for (std::string line; shown < 5 && std::getline(lines, line);) {
    if (line.empty()) continue;
    appendLog("  " + line, Type::error);
    ++shown;
  }
}

void SchedulerProgressViewModel::beginLaunchingTests(int count) {
  stage.set(SchedulerRunStage::startingTests(count));
  detailMessage.set("Launching " + countOfTests(count) + "...");
  appendLog("Starting " + std::to_string(count) + " test(s)...", Type::success);
}

void SchedulerProgressViewModel::reportTestsStarted(int count) {
  stage.set(SchedulerRunStage::completed(count));
  detailMessage.set("Tests are now running");
  appendLog("Tests started", Type::success);
  cancelAutoDismiss();
  autoDismissGeneration_ = ++nextGeneration_;
  autoDismissCountdown.set(kAutoDismissSeconds);
  tick(autoDismissGeneration_);
}

void SchedulerProgressViewModel::tick(std::uint64_t generation) {
  std::weak_ptr<SchedulerProgressViewModel*> weak = alive_;
  main_.postAfter(std::chrono::seconds(1), [weak, generation] {
    auto self = weak.lock();
    if (!self || (*self)->autoDismissGeneration_ != generation) return;
    auto& model = **self;
    int left = model.autoDismissCountdown.value() - 1;
    model.autoDismissCountdown.set(left > 0 ? left : 0);
    if (left > 0) return model.tick(generation);
    model.autoDismissGeneration_ = 0;
    model.isPresented.set(false);
  });
}

void SchedulerProgressViewModel::fail(const std::string& text) {
  stage.set(SchedulerRunStage::failed(text));
  detailMessage.set(text);
  appendLog(text, Type::error);
}

void SchedulerProgressViewModel::cancelAutoDismiss() { autoDismissGeneration_ = 0; }

void SchedulerProgressViewModel::hide() {
  isPresented.set(false);
  cancelAutoDismiss();
  autoDismissCountdown.set(0);
}

void SchedulerProgressViewModel::reset() {
  stage.set(SchedulerRunStage::idle());
  detailMessage.set("");
  log.set({});
  buildOutputLines_ = 0;
  cancelAutoDismiss();
  autoDismissCountdown.set(0);
}

}  // namespace quarnel::scheduler
