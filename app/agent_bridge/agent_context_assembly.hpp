// What the published workspace context holds, read from disk (projects, tests, steps, suites,
// run histories, the template library) and from the device layers' in-memory state. The
// readers are tolerant: they parse generic JSON, use only the keys they name when those have
// the expected kind, take none of the writers' lock files, and leave out what they cannot
// read. Nothing here throws or writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/iso8601.hpp"
#include "core/context_snapshot.hpp"
#include "core/target_platform.hpp"

namespace quarnel::agent_bridge {

// The device the application is pointed at, as the preview and discovery layers hold it.
struct DeviceSelection {
  struct Simulator {
    std::string udid;
    std::string name;
    std::string state;  // "booted", "shutdown", "creating" or "unknown"
  };
  core::TargetPlatform platform = core::TargetPlatform::iOS;
  std::optional<std::string> selectedSimulatorUDID;
  std::optional<std::string> selectedAVDName;
  std::optional<std::string> runningEmulator;  // the AVD name of the emulator that runs, if any
  std::vector<Simulator> availableSimulators;
  bool connected = false;  // the preview's simulator connection
};

// Nothing when no device is selected or the selected simulator is no longer discovered.
std::optional<core::DeviceContext> deviceContext(const DeviceSelection& selection);

// Every project folder of `projectsFolder` with a readable "metadata.json" name, sorted by
// name ignoring case (stable). `now` dates the world-map text.
std::vector<core::ProjectContext> projectContexts(const std::filesystem::path& projectsFolder, base::Date now);

// The tests ("test_" entries) of one project folder, sorted by name ignoring case.
std::vector<core::TestContext> testContexts(const std::filesystem::path& projectFolder);

struct HistoryVerdict {
  std::optional<double> flakinessScore;  // rounded to two decimals
  std::optional<bool> isFlaky;
  std::optional<core::LastFailure> lastFailure;
  bool verified = false;
};
// From "History/<testId>/runs.json" of the project; cancelled runs and infrastructure
// failures do not count. Verified: a counted pass after the test's last edit.
HistoryVerdict historyVerdict(const std::filesystem::path& projectFolder, const std::filesystem::path& testFolder,
                              const std::string& testId);

// The "toolboxItem_<n>.json" steps of a test folder in step-number order; children one level deep.
std::vector<core::StepSummary> stepSummaries(const std::filesystem::path& testFolder);

// "Suites/suites.json" of the project, flat, in file order.
std::vector<core::SuiteContext> suiteMemberships(const std::filesystem::path& projectFolder);

// The "template_*.json" files of the library folder, sorted by name ignoring case; nothing when
// the folder cannot be listed or holds no usable template.
std::optional<std::vector<core::UdiContext>> userDefinedInteractionContexts(const std::filesystem::path& templatesFolder);

// The two folders below a user root ("Users/<id>" of the data root while someone is signed in).
std::filesystem::path projectsFolderOf(const std::filesystem::path& userRoot);
std::filesystem::path templatesFolderOf(const std::filesystem::path& userRoot);

// Ascending, ignoring ASCII letter case; how agent-facing lists are ordered.
bool nameLess(const std::string& a, const std::string& b);

}  // namespace quarnel::agent_bridge
