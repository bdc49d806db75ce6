// The small adapters through which the composition root lets one module's service stand where
// another module declared the interface it needs: the sign-in events on the bus, the
// self-healing transcript as the run history reads it, the run records' capture session, and
// the authoring sessions as project management sees them.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "app/automation/engine_hooks.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/history/run_recording_services.hpp"
#include "app/platform/unified_build_pipeline_router.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "base/executor.hpp"

namespace quarnel::capture {
class EngineCaptureHooks;
}  // namespace quarnel::capture

namespace quarnel::exploration {
class AuthoringSessionTracker;
}  // namespace quarnel::exploration

namespace quarnel::healing {
class SelfHealingTranscriptStore;
}  // namespace quarnel::healing

namespace quarnel::instances {
class CrossProcessBus;
}  // namespace quarnel::instances

namespace quarnel::shell::internal {

// Sign-in, sign-out and refresh go out on the cross-process bus so that siblings reload.
class BusAuthEventPublisher final : public environment::AuthEventPublisher {
 public:
  explicit BusAuthEventPublisher(instances::CrossProcessBus& bus) : bus_(bus) {}
  void publish(environment::AuthBusEvent event) override;

 private:
  instances::CrossProcessBus& bus_;
};

// The live incidents of self-healing, read on the engine's worker when a run is recorded (the
// store's one thread).
// The engine's end-of-run recording, with the capture session the run was recorded in when the
// engine names none.
class CaptureSessionRunRecorder final : public automation::RunRecorder {
 public:
  CaptureSessionRunRecorder(std::shared_ptr<automation::RunRecorder> inner,
                            std::shared_ptr<capture::EngineCaptureHooks> hooks)
      : inner_(std::move(inner)), hooks_(std::move(hooks)) {}
  void noteMemoryReplay(const std::string& memoryKey) override { inner_->noteMemoryReplay(memoryKey); }
  void recordTestRun(const model::Test& test, const std::optional<std::filesystem::path>& projectFolder,
                     const std::optional<base::Uuid>& captureSessionId) override;

 private:
  std::shared_ptr<automation::RunRecorder> inner_;
  std::shared_ptr<capture::EngineCaptureHooks> hooks_;
};

// The project window counts and stops AI authoring sessions through the one tracker that the
// window's own authoring and agents' explore requests register with (main executor).
class TrackedAuthoringSessions final : public projects::AuthoringSessions {
 public:
  explicit TrackedAuthoringSessions(exploration::AuthoringSessionTracker& tracker) : tracker_(tracker) {}
  int activeSessionCount() const override;
  void stopRunningSession() override;

 private:
  exploration::AuthoringSessionTracker& tracker_;
};

class TranscriptReader final : public history::HealingTranscript {
 public:
  explicit TranscriptReader(const healing::SelfHealingTranscriptStore& store) : store_(store) {}
  std::optional<base::Uuid> currentRunRecordScope() const override;
  std::vector<history::LiveHealingIncident> incidents() const override;
  std::vector<history::CodedHealingIncident> incidentRecords(const std::optional<base::Uuid>& scopeId) const override;

 private:
  const healing::SelfHealingTranscriptStore& store_;
};

// Asks `question` on the main executor from a worker and waits for the answer; none when the
// main loop did not answer within `wait` (it is shutting down, or the caller is the main loop).
template <typename Answer>
std::optional<Answer> answeredOnMain(base::Executor& main, std::function<Answer()> question,
                                     std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  auto answer = std::make_shared<std::promise<Answer>>();
  auto answered = answer->get_future();
  main.post([answer, question = std::move(question)] { answer->set_value(question()); });
  if (answered.wait_for(wait) != std::future_status::ready) return std::nullopt;
  return answered.get();
}

// The project open in the window as a build fills its app name: the build answers on the
// device queue, the tests live on the main executor, so the filling is posted there and finds
// whatever project is open by then (nothing open: nothing changes).
class OpenProjectAppName final : public platform::AppNamePlaceholderTarget {
 public:
  OpenProjectAppName(base::Executor& main, std::function<std::shared_ptr<projects::ProjectEditor>()> editor)
      : main_(main), editor_(std::move(editor)) {}
  // Returns 0: the count is not known until the posted filling has run, and nobody reads it.
  int resolveAppNamePlaceholders(const std::string& appName) override;

 private:
  base::Executor& main_;
  std::function<std::shared_ptr<projects::ProjectEditor>()> editor_;  // main executor
};

}  // namespace quarnel::shell::internal
