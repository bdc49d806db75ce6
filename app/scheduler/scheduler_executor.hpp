// Runs one schedule event: resolves its target into the window's tests, prepares a device,
// builds when asked, hands the tests to the window and classifies how they ended. Callers hold
// the execution gate across the call; the executor never looks at it and never writes the
// schedules file. Every outcome is a result, never a thrown error.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/projects/window_services.hpp"
#include "app/scheduler/scheduler_progress.hpp"
#include "base/clock.hpp"
#include "base/expected.hpp"
#include "base/lifetime.hpp"

namespace quarnel::scheduler {

// Failure texts other run paths recognise by substring (the agent side classifies its results
// by them), so both sides read the same words.
inline constexpr std::string_view kNoDeviceMarker = "device available";
inline constexpr std::string_view kNotConfiguredMarker = "not configured for automation";
inline constexpr std::string_view kBuildFailedMarker = "Build failed";

inline constexpr std::string_view kOutageText = "Skipped \u2014 Quarnel is in outage mode";
inline constexpr std::string_view kNoTestsText = "No tests found for target";
inline constexpr std::string_view kNoExecutorText = "Test executor not configured";
inline constexpr std::string_view kDeviceNotAcquiredPrefix = "Couldn't acquire the run device \u2014 ";
inline constexpr std::string_view kEngineUnavailableText = "Tests cannot run unattended in this build yet";
inline constexpr std::string_view kCancelledBeforeTestsText = "The run was cancelled before its tests started";

// "No iOS device available — none running, ..."; "Android project not configured ...".
std::string noDeviceText(core::TargetPlatform platform);
std::string notConfiguredText(core::TargetPlatform platform);

// What a scheduled run needs of devices and builds. The automation engine implements it; until
// then the default answers that tests cannot run unattended yet.
class RunPreparation {
 public:
  enum class DeviceOutcome { ready, noDevice, engineUnavailable };
  struct BuiltApp {
    std::string appName;
    std::string deviceName;
  };

  virtual ~RunPreparation() = default;
  // An outage notice is up: nothing runs.
  virtual bool outageActive() const = 0;
  // Switches to the event's platform, applies its pin to `settings` and finds or boots a device.
  virtual void prepareDevice(const projects::ScheduleEvent& event, projects::ProjectSettings& settings,
                             std::function<void(DeviceOutcome)> done) = 0;
  // Builds and installs the app under test; the failure's description otherwise. A cancelled
  // `cancellation` stops the build at its next checkpoint, before anything is installed.
  virtual void build(const projects::ProjectSettings& settings, core::TargetPlatform platform,
                     const base::CancellationToken& cancellation,
                     std::function<void(base::Expected<BuiltApp, std::string>)> done) = 0;
  // Makes the run device the preview's active target; the reason when it cannot be taken.
  virtual void activate(const projects::ScheduleEvent& event, std::function<void(std::optional<std::string>)> done) = 0;
};

// No device layer is wired: every run ends, unretried, saying so.
class UnavailableRunPreparation final : public RunPreparation {
 public:
  bool outageActive() const override { return false; }
  void prepareDevice(const projects::ScheduleEvent&, projects::ProjectSettings&,
                     std::function<void(DeviceOutcome)> done) override {
    done(DeviceOutcome::engineUnavailable);
  }
  void build(const projects::ProjectSettings&, core::TargetPlatform, const base::CancellationToken&,
             std::function<void(base::Expected<BuiltApp, std::string>)> done) override {
    done(base::Unexpected<std::string>(std::string(kEngineUnavailableText)));
  }
  void activate(const projects::ScheduleEvent&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};

// Which suite tests a suite target runs; the suite store implements it.
class SuiteMembership {
 public:
  virtual ~SuiteMembership() = default;
  // The suite's tests and those of its sub-suites.
  virtual std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid& suiteId) const = 0;
  // The open project's suites, in list order.
  virtual std::vector<projects::Suite> suites() const = 0;
};

class SchedulerExecutor final : public projects::ScheduledRunExecutor {
 public:
  // `suites` may be null: suite targets then find no tests.
  SchedulerExecutor(RunPreparation& preparation, const SuiteMembership* suites, base::Clock& clock);

  void execute(projects::ExecutionRequest request, std::function<void(projects::ExecutionResult)> done) override;

  // The shared progress overlay the runs drive; none: nothing is shown.
  SchedulerProgressViewModel* progress = nullptr;

  // The tests the event's target names among the window's tests, with overrides applied to
  // copies; the window's own objects without overrides.
  projects::TestList resolveTests(const projects::ScheduleTarget& target,
                                  const std::optional<std::map<std::string, std::string>>& overrides) const;
  // The outcome of tests the window has run.
  static void classify(const projects::TestList& tests, projects::ExecutionResult& result);

  // Among several due events: the pinned one on the active device first, busy devices and
  // events running elsewhere last; ties go to the earliest.
  static std::optional<projects::ScheduleEvent> pickDueEvent(const std::vector<projects::ScheduleEvent>& due,
                                                             const std::optional<std::string>& activeDeviceKey,
                                                             const std::set<std::string>& busyDeviceKeys,
                                                             const std::set<base::Uuid>& runningElsewhere);

 private:
  struct Run;
  void afterDevice(const std::shared_ptr<Run>& run);
  void launch(const std::shared_ptr<Run>& run);

  RunPreparation& preparation_;
  const SuiteMembership* suites_;
  base::Clock& clock_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::scheduler
