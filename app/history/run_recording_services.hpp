// What the run recorder needs of modules that come after it in the build (or that it must
// not reach into): the live self-healing incidents, the suites holding a test, and the three
// parties told after a run is recorded. The composition root wires the real services in.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/history/run_record.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {

// One live self-healing incident, as far as the recorder reads it.
struct LiveHealingIncident {
  enum class Outcome { inProgress, healed, exhausted };

  int stepIndex = 0;  // the depth-first index of the failed step
  base::Uuid ownerTestId;
  std::optional<base::Uuid> runRecordScopeId;
  // The reasoning of the incident's last round; none when it had no rounds.
  std::optional<std::string> lastRoundReasoning;
  Outcome outcome = Outcome::inProgress;
  int exhaustedRounds = 0;
};

// The self-healing transcript store, read at the end of a run.
class HealingTranscript {
 public:
  virtual ~HealingTranscript() = default;
  // The id of the most recently pushed run-record scope; none when the stack is empty.
  virtual std::optional<base::Uuid> currentRunRecordScope() const = 0;
  virtual std::vector<LiveHealingIncident> incidents() const = 0;
  // The coded records of the live incidents of that scope, or of all of them without one.
  virtual std::vector<CodedHealingIncident> incidentRecords(const std::optional<base::Uuid>& runRecordScopeId) const = 0;
};

// The transcript of an application without self-healing: no scope, no incidents.
class NoHealingTranscript final : public HealingTranscript {
 public:
  std::optional<base::Uuid> currentRunRecordScope() const override { return std::nullopt; }
  std::vector<LiveHealingIncident> incidents() const override { return {}; }
  std::vector<CodedHealingIncident> incidentRecords(const std::optional<base::Uuid>&) const override { return {}; }
};

// What the run history asks of the suites.
class SuiteLookup {
 public:
  virtual ~SuiteLookup() = default;
  // The names of the suites that hold the test, in the suites' list order.
  virtual std::vector<std::string> suitesContaining(const base::Uuid& testId) const = 0;
  // The tests of the suite and of its sub-suites, each once, in the suite service's order.
  virtual std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid& suiteId) const = 0;
};

// Told, in this order, after every recording, whether or not the save succeeded.
struct RunRecordedListeners {
  // The agent run feedback: the record joins the tracked request that covers its test.
  std::function<void(const TestRunRecord& record, const std::filesystem::path& projectFolder)> recordTestResult;
  // The agent context writer: a new snapshot after its debounce.
  std::function<void()> scheduleContextWrite;
  // Cloud sync: an upload of the project's run data.
  std::function<void(const std::filesystem::path& projectFolder)> scheduleDataSync;
};

}  // namespace quarnel::history
