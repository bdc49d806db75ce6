// The scheduler's live side for the project this instance serves: its events in memory, kept
// in step with the schedules file, a due check every 60 seconds (and 2 seconds after each
// switch), and the one path every run of an event takes: claimed across instances, run through
// the executor, recorded in the file. Owns the instance's execution gate and executor, which the
// window's and the agent's run paths share. Confined to the main executor; outcomes show in
// `events`, `lastError` and the file, never as thrown errors.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/projects/window_services.hpp"
#include "app/scheduler/execution_gate.hpp"
#include "app/scheduler/scheduler_executor.hpp"
#include "app/scheduler/scheduler_storage.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::scheduler {

inline constexpr std::string_view kNoProjectSelected = "No project selected";
inline constexpr std::string_view kRunningElsewhereSuffix = "' is currently running in another Quarnel window.";
inline constexpr std::string_view kRunDeviceBusy = "Run device was busy \u2014 will retry.";
inline constexpr std::string_view kEventNotFound = "Event not found";
inline constexpr std::string_view kAnotherExecution = "Another execution is in progress";

struct SchedulerServiceCollaborators {
  base::Executor& mainExecutor;
  base::Clock& clock;
  SchedulerStorage& storage;
  RunPreparation& preparation;
  instances::ClaimsRegistry& claims;
  // Announces other instances' saves; none in tests that play one instance.
  instances::CrossProcessBus* bus = nullptr;
  const SuiteMembership* suites = nullptr;
  // Whether someone is signed in; no scheduled run starts otherwise. Empty: always.
  std::function<bool()> isAuthenticated;
  // The key of the device the last-opened preview has active, if any.
  std::function<std::optional<std::string>()> activeDeviceKey;
  // Points the suites at the project the scheduler now serves.
  std::function<void(const std::optional<std::filesystem::path>&)> onProjectChanged;
  // The project's settings; the default settings where none can be read.
  std::function<projects::ProjectSettings(const std::filesystem::path&)> loadSettings;
};

class SchedulerService final : public projects::WindowScheduling {
 public:
  using Done = std::function<void()>;
  using Overrides = std::optional<std::map<std::string, std::string>>;

  static constexpr std::chrono::seconds kTimerInterval{60};
  static constexpr std::chrono::seconds kFirstCheckDelay{2};
  static constexpr double kEventClaimLease = 30;

  explicit SchedulerService(SchedulerServiceCollaborators collaborators);
  ~SchedulerService() override;

  base::Observable<std::vector<projects::ScheduleEvent>> events;
  // Follows the gate: true while anyone holds it.
  base::Observable<bool> isExecuting{false};
  base::Observable<std::optional<base::Uuid>> executingEventId;

  SchedulerExecutor& executor() override { return executor_; }
  ExecutionGate& executionGate() override { return gate_; }
  ExecutionGate& gate() { return gate_; }

  // Serves `projectFolder` (none: nothing), reloads its events and restarts the timer.
  void setProject(const std::optional<std::filesystem::path>& projectFolder) override;
  // The events of `projectFolder`, else of the current project; nothing without either.
  void loadEvents(const std::optional<std::filesystem::path>& projectFolder = std::nullopt);
  // The timer's tick: starts at most one due event, and only when the gate is free.
  void checkDueEvents();

  // The one run path of one event; the caller holds the gate.
  void executeEvent(const projects::ScheduleEvent& event, std::optional<bool> buildFirst, bool quiet,
                    Overrides parameterValues, Done done);
  // From the interface: never waits for the gate.
  void runEventNow(const projects::ScheduleEvent& event, Done done) override;
  // From trigger files: these wait their turn at the gate.
  void runEvent(const base::Uuid& eventId, bool buildFirst, Overrides parameterValues, Done done);
  void runEventNamed(const std::string& name, bool buildFirst, Overrides parameterValues, Done done);
  void runAllEnabledEvents(bool buildFirst, Overrides parameterValues, Done done);
  // Stops the event under way as its own cancellation does: the window's queued run ends at
  // once and the engine at its next step; the run then ends as any stopped run does. Nothing
  // when no event runs. The service going does this too.
  void cancelRunningEvent();

  // Replaces by id or appends, recomputes next runs and saves the whole list.
  void importEvents(const std::vector<projects::ScheduleEvent>& imported);
  void updateEvent(const base::Uuid& eventId, const std::function<void(projects::ScheduleEvent&)>& change);
  void toggleEventEnabled(const base::Uuid& eventId);
  void deleteEvent(const base::Uuid& eventId);
  std::optional<base::Date> nextScheduledRun() const;
  // The project's settings as the collaborators read them; the defaults without a reader.
  projects::ProjectSettings settingsFor(const std::filesystem::path& projectFolder) const {
    return deps_.loadSettings ? deps_.loadSettings(projectFolder) : projects::ProjectSettings{};
  }

  // Another instance saved a file of a project; called on the main executor.
  void handleBusEvent(const instances::CrossProcessBusEvent& event);

 private:
  void startTimer();
  void scheduleTick(std::chrono::nanoseconds delay, std::uint64_t generation);
  void recordResult(const projects::ScheduleEvent& event, const std::filesystem::path& folder,
                    const projects::ExecutionResult& result, bool quiet);
  void withEvents(const std::function<void(std::vector<projects::ScheduleEvent>&)>& change, bool save);
  std::set<std::string> busyDeviceKeys();
  std::set<base::Uuid> eventIdsRunningElsewhere();
  void runHolding(std::vector<projects::ScheduleEvent> queue, std::optional<bool> buildFirst, Overrides values,
                  GateHold hold, Done done);

  SchedulerServiceCollaborators deps_;
  ExecutionGate gate_;
  SchedulerExecutor executor_;
  base::Subscription gateWatch_;
  instances::CrossProcessBusTokenRef busToken_;
  std::uint64_t timerGeneration_ = 0;
  std::optional<base::CancellationToken> runningCancellation_;
  // Pending timer and run callbacks watch it: once the service goes they do nothing.
  base::Lifetime lifetime_;
};

}  // namespace quarnel::scheduler
