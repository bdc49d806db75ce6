/*
 * Carries out each reset by calling the collaborators in Services in a fixed order: history, cost
 * records, captures, and then one cloud sync for the project. The single-test and suite resets
 * share the per-test removal, while the project reset clears history and costs with one call each.
 * The caller's callback travels through the sync and runs when the upload reports back, or at once
 * when no project is open.
 */
#include "app/history/run_data_reset.hpp"

#include <exception>
#include <stdexcept>

#include "base/log.hpp"

namespace quarnel::history {

namespace fs = std::filesystem;

namespace {

// Calling an empty std::function throws std::bad_function_call, so this check lets a caller pass
// no callback.
void finish(const std::function<void()>& done) {
  if (done) done();
}

}  // namespace

RunDataReset::RunDataReset(Services services) : services_(std::move(services)) {
  // A reset that skipped one of these would leave run data behind and still call itself done.
  if (!services_.history || !services_.costs || !services_.suites || !services_.deleteCaptures ||
      !services_.syncRunDataToCloud)
    throw std::invalid_argument(
        "a run-data reset needs the history, the cost records, the suites, the capture removal and the cloud upload");
}

void RunDataReset::deleteCaptures(const base::Uuid& testId, const fs::path& project) const {
  // The catch covers one test's captures, so when several tests are reset a failure for one leaves
  // the others, and the sync after them, still to run.
  try {
    services_.deleteCaptures(testId, project);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::error, base::LogTag::TestHistory,
              "RunDataReset", "Captures of test " + testId.string() + " not removed: " + error.what());
  }
}

void RunDataReset::deleteTestData(const base::Uuid& testId, const fs::path& project) const {
  services_.history->deleteHistory(testId, project);
  services_.costs->deleteCostData(testId, project);
  deleteCaptures(testId, project);
}

void RunDataReset::sync(const fs::path& project, std::function<void()> done) const {
  // The lambda owns the callback, which keeps it valid even if the upload ends after this method
  // has returned.
  services_.syncRunDataToCloud(project, [done = std::move(done)] { finish(done); });
}

void RunDataReset::resetProjectData(const std::optional<fs::path>& project, const std::vector<model::TestPtr>& tests,
                                    std::function<void()> done) const {
  if (!project) return finish(done);
  services_.history->deleteAllHistory(*project);
  services_.costs->deleteAllCostData(*project);
  // Captures are removed by test id, so this step needs the list of tests, unlike the two calls
  // before it.
  for (const auto& test : tests) deleteCaptures(test->id(), *project);
  sync(*project, std::move(done));
}

void RunDataReset::resetTestData(const std::optional<fs::path>& project, const base::Uuid& testId,
                                 std::function<void()> done) const {
  if (!project) return finish(done);
  deleteTestData(testId, *project);
  sync(*project, std::move(done));
}

void RunDataReset::resetSuiteData(const std::optional<fs::path>& project, const base::Uuid& suiteId,
                                  std::function<void()> done) const {
  if (!project) return finish(done);
  // A suite without tests removes nothing, yet the sync below still runs and carries the callback.
  for (const auto& testId : services_.suites->testIdsIncludingSubSuites(suiteId)) deleteTestData(testId, *project);
  sync(*project, std::move(done));
}

bool RunDataReset::hasRunHistory(const std::optional<fs::path>& project, const base::Uuid& testId) const {
  return project && services_.history->hasRuns(testId, *project);
}

}  // namespace quarnel::history
