/*
 * Holds incidents in a vector, oldest first, and finds incidents, rounds and steps by id on each
 * call; an id that is not found leaves the transcript as it was. Each write to a stored incident
 * or to the active id is followed at once by changed(), which moves the revision. Run-record
 * scopes form a separate stack that is only read when an incident begins, and changes to it move
 * no revision.
 */
#include "app/healing/transcript_store.hpp"

#include <algorithm>

namespace quarnel::healing {

// Looks the id up on each call because trimming and growth move incidents within the vector. The
// pointer holds only until incidents are next added or dropped.
const HealingIncident* SelfHealingTranscriptStore::activeIncident() const {
  if (!activeIncidentId_) return nullptr;
  for (const auto& each : incidents_)
    if (each.id == *activeIncidentId_) return &each;
  return nullptr;
}

int SelfHealingTranscriptStore::incidentCount(std::int64_t stepIndex) const {
  return static_cast<int>(std::count_if(incidents_.begin(), incidents_.end(),
                                        [&](const HealingIncident& each) { return each.stepIndex == stepIndex; }));
}

std::vector<SelfHealingIncidentRecord> SelfHealingTranscriptStore::incidentRecords(
    const std::optional<base::Uuid>& scopeId) const {
  std::vector<SelfHealingIncidentRecord> records;
  for (const auto& each : incidents_) {
    // With a scope given, an incident stamped with none never matches, as an empty optional
    // differs from any id. Without one the filter is skipped, and unscoped incidents are included.
    if (scopeId && each.runRecordScopeId != scopeId) continue;
    // An incident still in progress yields no record and is passed over.
    if (auto record = SelfHealingIncidentRecord::fromIncident(each)) records.push_back(std::move(*record));
  }
  return records;
}

std::optional<base::Uuid> SelfHealingTranscriptStore::currentRunRecordScopeId() const {
  if (runRecordScopeStack_.empty()) return std::nullopt;
  return runRecordScopeStack_.back().id;
}

// Each change an operation makes is told on its own, in the order of its steps, so an observer
// sees the transcript as it is between them (the trim before the new incident, the incident
// before it is active).
void SelfHealingTranscriptStore::beginIncident(HealingIncident incident) {
  if (incidents_.size() >= kMaxIncidents) {
    // With 50 stored, 50 - 49 = 1 goes, and the new incident brings the count back to 50.
    const auto excess = static_cast<std::ptrdiff_t>(incidents_.size() - (kMaxIncidents - 1));
    incidents_.erase(incidents_.begin(), incidents_.begin() + excess);
    changed();
  }
  // Overwrites any scope the caller had set; outside every scope the stamp is empty.
  incident.runRecordScopeId = currentRunRecordScopeId();
  // Copied before the move below, after which the parameter can no longer be relied on for its id.
  const auto id = incident.id;
  incidents_.push_back(std::move(incident));
  changed();
  activeIncidentId_ = id;
  changed();
}

HealingIncident* SelfHealingTranscriptStore::incident(const base::Uuid& id) {
  for (auto& each : incidents_)
    if (each.id == id) return &each;
  return nullptr;
}

HealingRound* SelfHealingTranscriptStore::round(const base::Uuid& incidentId, const base::Uuid& roundId) {
  auto* found = incident(incidentId);
  if (!found) return nullptr;
  for (auto& each : found->rounds)
    if (each.id == roundId) return &each;
  return nullptr;
}

void SelfHealingTranscriptStore::appendRound(HealingRound round, const base::Uuid& incidentId) {
  if (auto* found = incident(incidentId)) {
    found->rounds.push_back(std::move(round));
    changed();
  }
}

void SelfHealingTranscriptStore::setRoundOutcome(HealingRoundOutcome outcome, const base::Uuid& roundId,
                                                 const base::Uuid& incidentId) {
  if (auto* found = round(incidentId, roundId)) {
    found->outcome = outcome;
    changed();
  }
}

void SelfHealingTranscriptStore::appendStep(HealingStep step, const base::Uuid& roundId, const base::Uuid& incidentId) {
  if (auto* found = round(incidentId, roundId)) {
    found->steps.push_back(std::move(step));
    changed();
  }
}

void SelfHealingTranscriptStore::updateStep(HealingStepStatus status, std::optional<std::string> errorMessage,
                                            const base::Uuid& stepId, const base::Uuid& roundId,
                                            const base::Uuid& incidentId) {
  auto* found = round(incidentId, roundId);
  if (!found) return;
  for (auto& step : found->steps) {
    if (step.id != stepId) continue;
    step.status = status;
    changed();
    // Replaces the old message even when none is given, so an update without an error clears it.
    step.errorMessage = std::move(errorMessage);
    changed();
    return;
  }
}

void SelfHealingTranscriptStore::completeIncident(const base::Uuid& incidentId, HealingIncidentOutcome outcome) {
  auto* found = incident(incidentId);
  if (!found) return;
  // Observers run inside changed(), so they must not add or drop incidents there: `found` points
  // into the vector and is used again afterwards.
  found->outcome = outcome;
  changed();
  found->completedAt = clock_.now();
  changed();
  // Completing an older incident leaves a newer active one in place.
  if (activeIncidentId_ == incidentId) {
    activeIncidentId_.reset();
    changed();
  }
}

void SelfHealingTranscriptStore::finalizeOpenIncidents() {
  for (auto& each : incidents_) {
    if (each.outcome.kind != HealingIncidentOutcome::Kind::inProgress) continue;
    // An incident stopped after three rounds becomes exhausted(3), one stopped while preparing
    // exhausted(0).
    each.outcome = HealingIncidentOutcome::exhausted(static_cast<int>(each.rounds.size()));
    changed();
    each.completedAt = clock_.now();
    changed();
  }
  activeIncidentId_.reset();
  changed();
}

base::Uuid SelfHealingTranscriptStore::beginRunRecordScope(const base::Uuid& recordTestId) {
  RunRecordScope scope{base::Uuid::random(), recordTestId};
  runRecordScopeStack_.push_back(scope);
  return scope.id;
}

void SelfHealingTranscriptStore::endRunRecordScope(const base::Uuid& scopeId) {
  for (auto it = runRecordScopeStack_.rbegin(); it != runRecordScopeStack_.rend(); ++it) {
    if (it->id == scopeId) {
      // A reverse iterator's base() is one place past its element, so the next one's base() is the
      // element itself. Ending the middle of three scopes keeps the outer two in order.
      runRecordScopeStack_.erase(std::next(it).base());
      return;
    }
  }
}

void SelfHealingTranscriptStore::reset() {
  incidents_.clear();
  changed();
  activeIncidentId_.reset();
  changed();
  // Incidents begun after this carry no scope until a new one is opened, and ending an old scope
  // does nothing.
  runRecordScopeStack_.clear();  // not observed
}

}  // namespace quarnel::healing
