// The small adapters through which the composition root lets one module's service stand where
// another module declared the interface it needs: the sign-in events on the bus, the
// self-healing transcript as the run history reads it, the run records' capture session, and
// the authoring sessions as project management sees them.
#pragma once

#include <memory>

#include "app/automation/engine_hooks.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/history/run_recording_services.hpp"
#include "app/projects/project_manager_view_model.hpp"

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

}  // namespace quarnel::shell::internal
