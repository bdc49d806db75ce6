/*
 * Forwards calls between modules and converts the types where the two sides differ. Healing
 * incidents are copied field by field or turned into JSON text, so the run history needs none of
 * the store's own types. Most of the adapters hold a reference to the service they wrap, which
 * must therefore outlive them. The app name filling is the one that does not finish within the
 * call: it posts its work to the main executor.
 */
#include "app/shell/internal/adapters.hpp"

#include <nlohmann/json.hpp>

#include "app/agent_bridge/app_name_placeholder.hpp"
#include "app/capture/engine_capture_hooks.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/projects/project_manager_view_model.hpp"

namespace quarnel::shell::internal {

void BusAuthEventPublisher::publish(environment::AuthBusEvent event) {
  switch (event) {
    case environment::AuthBusEvent::authSignedIn: return bus_.publish(instances::CrossProcessBusEvent::authSignedIn());
    case environment::AuthBusEvent::authSignedOut: return bus_.publish(instances::CrossProcessBusEvent::authSignedOut());
    case environment::AuthBusEvent::authTokensRefreshed:
      return bus_.publish(instances::CrossProcessBusEvent::authTokensRefreshed());
  }
}

void CaptureSessionRunRecorder::recordTestRun(const model::Test& test,
                                              const std::optional<std::filesystem::path>& projectFolder,
                                              const std::optional<base::Uuid>& captureSessionId) {
  // A session id given by the caller wins. The hooks are asked at the moment of recording, so the
  // id is the one they hold then, not one from when the recorder was made.
  inner_->recordTestRun(test, projectFolder, captureSessionId ? captureSessionId : hooks_->capturedSessionId());
}

std::optional<base::Uuid> TranscriptReader::currentRunRecordScope() const { return store_.currentRunRecordScopeId(); }

std::vector<history::LiveHealingIncident> TranscriptReader::incidents() const {
  using Kind = healing::HealingIncidentOutcome::Kind;
  using Outcome = history::LiveHealingIncident::Outcome;
  std::vector<history::LiveHealingIncident> live;
  for (const auto& incident : store_.incidents()) {
    history::LiveHealingIncident each;
    each.stepIndex = static_cast<int>(incident.stepIndex);
    each.ownerTestId = incident.ownerTestId;
    each.runRecordScopeId = incident.runRecordScopeId;
    // Only the newest round's reasoning is passed on. The check is needed because back() on an
    // empty list is undefined; an incident without rounds keeps the field's default.
    if (!incident.rounds.empty()) each.lastRoundReasoning = incident.rounds.back().reasoning;
    switch (incident.outcome.kind) {
      case Kind::inProgress: each.outcome = Outcome::inProgress; break;
      case Kind::healed: each.outcome = Outcome::healed; break;
      case Kind::exhausted:
        each.outcome = Outcome::exhausted;
        // The round count is copied for this outcome alone; an incident healed or in progress
        // leaves exhaustedRounds at its default.
        each.exhaustedRounds = incident.outcome.rounds;
        break;
    }
    live.push_back(std::move(each));
  }
  return live;
}

std::vector<history::CodedHealingIncident> TranscriptReader::incidentRecords(
    const std::optional<base::Uuid>& scopeId) const {
  std::vector<history::CodedHealingIncident> coded;
  // The scope goes to the store as given, so the store decides what an absent one selects. dump()
  // without arguments writes each record as compact JSON on one line, and throws if a string in it
  // is not valid UTF-8.
  for (const auto& record : store_.incidentRecords(scopeId)) coded.push_back({record.toJson().dump()});
  return coded;
}

int TrackedAuthoringSessions::activeSessionCount() const {
  return static_cast<int>(tracker_.activeSessionCount.value());
}

void TrackedAuthoringSessions::stopRunningSession() { tracker_.stopRunningSession(); }

int OpenProjectAppName::resolveAppNamePlaceholders(const std::string& appName) {
  // The task captures copies of the editor function and the name rather than this adapter, so it
  // can still run after the adapter is gone.
  main_.post([editor = editor_, appName] {
    auto open = editor();
    // The shared pointer held in open keeps the editor alive while the placeholders are filled.
    // Both checks belong here, since the project may have closed between the post and this point.
    if (open && open->currentProject) (void)agent_bridge::AppNamePlaceholder::fill(*open->currentProject, appName);
  });
  return 0;
}

}  // namespace quarnel::shell::internal
