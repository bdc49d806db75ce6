// The words that writers put into a result envelope's free-text fields. Agents match on
// some of them, so both programs take them from here, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/step_vocabulary.hpp"

namespace quarnel::core {

// The agent tool that issued a request: the envelope's "source".
namespace envelope_source {
inline constexpr std::string_view runTest = "run_test";
inline constexpr std::string_view createTest = "create_test";
inline constexpr std::string_view exploreFlow = "explore_flow";
// Every library action: extraction, deletion and world-map reset alike.
inline constexpr std::string_view extractUdi = "extract_udi";
}  // namespace envelope_source

// The "code" of a blocked envelope.
namespace blocked_code {
inline constexpr std::string_view unknownProject = "unknownProject";
inline constexpr std::string_view unknownTest = "unknownTest";
inline constexpr std::string_view noDeviceConnected = "noDeviceConnected";
inline constexpr std::string_view appNotInstalled = "appNotInstalled";
inline constexpr std::string_view missingAppIdentifier = "missingAppIdentifier";
inline constexpr std::string_view budgetExceeded = "budgetExceeded";
inline constexpr std::string_view unknownUdi = "unknownUdi";
inline constexpr std::string_view udiNameTaken = "udiNameTaken";
}  // namespace blocked_code

// Statuses of the nested records, by name.
namespace step_status {
inline constexpr std::string_view passed = "passed";
inline constexpr std::string_view failed = "failed";
inline constexpr std::string_view skipped = "skipped";
inline constexpr std::string_view healed = "healed";
inline constexpr std::string_view running = "running";  // a progress's lastStepStatus
}  // namespace step_status

namespace envelope_message {
inline constexpr std::string_view runReceived = "Run request received by Quarnel.";
inline constexpr std::string_view waitingForRunGate = "Waiting for the run gate — another run may be executing.";
inline constexpr std::string_view buildingBeforeRun = "Building the app before the run.";
inline constexpr std::string_view runStarted = "Run started.";
inline constexpr std::string_view runInProgress = "Run in progress.";
inline constexpr std::string_view noTestResults =
    "The run produced no test results — check that the tests executed in Quarnel.";
inline constexpr std::string_view noProjectSelected = "The run could not start (no project selected in Quarnel).";

inline constexpr std::string_view importReceived = "Import file received by Quarnel.";
inline constexpr std::string_view importSuperseded =
    "Superseded by a newer import in the same batch; only the latest import auto-runs.";
inline constexpr std::string_view importedWithoutRun =
    "Test imported into Quarnel (autoRun=false). The user runs it manually — or call run_test to run it now.";

inline constexpr std::string_view explorationReceived = "Exploration request received by Quarnel.";
// The start of a "budgetExceeded" message; the writer goes on with what it kept.
inline constexpr std::string_view creditBudgetReachedPrefix = "Credit budget reached. The tests authored so far were kept";

inline constexpr std::string_view libraryReceived = "Library request received by Quarnel.";

inline constexpr std::string_view runRequestUndecodable =
    "Run request file could not be decoded — re-issue run_test (and update Quarnel/quarnel-mcp if versions are skewed).";
inline constexpr std::string_view explorationRequestUndecodable =
    "Exploration request file could not be decoded — re-issue explore_flow (and update Quarnel/quarnel-mcp if "
    "versions are skewed).";
inline constexpr std::string_view libraryRequestUndecodable =
    "Library request file could not be decoded — re-issue extract_udi (and update Quarnel/quarnel-mcp if versions "
    "are skewed).";

inline constexpr std::string_view cancelledBeforePickup = "Cancelled by cancel_run before Quarnel picked the request up.";
inline constexpr std::string_view cancelledWhileQueued = "Cancelled by cancel_run while queued.";
inline constexpr std::string_view cancelledDuringExecution = "Cancelled by cancel_run during execution.";

inline constexpr std::string_view restartedDuringRun =
    "Quarnel restarted while this run was in progress. Re-run with run_test.";
}  // namespace envelope_message

// "Queued behind 1 run." / "Queued behind 3 runs.": `ahead` counts the executing request too.
std::string queuedMessage(std::int64_t ahead);
// "1/1 test passed." / "2/3 tests passed."
std::string runCompletedMessage(std::int64_t passed, std::int64_t total);
// "Building the iOS app…" / "Building the Android app…"
std::string buildingAppMessage(AgentTargetPlatform platform);
// "iOS build failed: <error>" / "Android build failed: <error>"
std::string importBuildFailedMessage(AgentTargetPlatform platform, std::string_view buildError);
// "Quarnel could not decode the test file: <description>"
std::string importUndecodableMessage(std::string_view description);

}  // namespace quarnel::core
