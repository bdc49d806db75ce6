// The live transcript of self-healing: the incidents since the current top-level run began, the
// one being worked on, and the stack of run-record scopes that stamps each new incident with
// the run it belongs to. The coordinator is its only writer of incidents; the transcript strip
// and run history read it. Used from one thread (the engine's) at a time; takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/healing/healing_records.hpp"
#include "base/clock.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::healing {

class SelfHealingTranscriptStore {
 public:
  static constexpr std::size_t kMaxIncidents = 50;

  explicit SelfHealingTranscriptStore(const base::Clock& clock) : clock_(clock) {}

  const std::vector<HealingIncident>& incidents() const { return incidents_; }
  const std::optional<base::Uuid>& activeIncidentId() const { return activeIncidentId_; }
  // Moves on every change of the incidents or the active id, so observers redraw.
  base::Observable<std::uint64_t>& revision() { return revision_; }

  const HealingIncident* activeIncident() const;
  int incidentCount(std::int64_t stepIndex) const;
  // The records of the finished incidents of the scope (of every scope with none), in order.
  std::vector<SelfHealingIncidentRecord> incidentRecords(const std::optional<base::Uuid>& scopeId) const;
  std::optional<base::Uuid> currentRunRecordScopeId() const;

  // At the cap, drops the oldest incidents so that 49 remain before the new one, whichever run
  // they belong to.
  void beginIncident(HealingIncident incident);
  void appendRound(HealingRound round, const base::Uuid& incidentId);
  void setRoundOutcome(HealingRoundOutcome outcome, const base::Uuid& roundId, const base::Uuid& incidentId);
  void appendStep(HealingStep step, const base::Uuid& roundId, const base::Uuid& incidentId);
  void updateStep(HealingStepStatus status, std::optional<std::string> errorMessage, const base::Uuid& stepId,
                  const base::Uuid& roundId, const base::Uuid& incidentId);
  void completeIncident(const base::Uuid& incidentId, HealingIncidentOutcome outcome);
  // Ends every open incident as exhausted after the rounds it had (Stop, the reset before a run).
  void finalizeOpenIncidents();

  base::Uuid beginRunRecordScope(const base::Uuid& recordTestId);
  void endRunRecordScope(const base::Uuid& scopeId);
  void reset();

 private:
  struct RunRecordScope {
    base::Uuid id;
    base::Uuid recordTestId;
  };
  HealingIncident* incident(const base::Uuid& id);
  HealingRound* round(const base::Uuid& incidentId, const base::Uuid& roundId);
  void changed() { revision_.set(revision_.value() + 1); }

  const base::Clock& clock_;
  std::vector<HealingIncident> incidents_;
  std::optional<base::Uuid> activeIncidentId_;
  std::vector<RunRecordScope> runRecordScopeStack_;
  base::Observable<std::uint64_t> revision_{0};
};

}  // namespace quarnel::healing
