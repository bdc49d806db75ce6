// The resets of recorded run data the editor offers: a whole project, one test, or a suite with
// its sub-suites. Each removes the run history, the cost records and the captures of the tests
// in the open project, then hands the project's run data to cloud sync once. Nothing is
// reported: every removal failure is ignored and the reset goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/history/cost_figures.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/run_recording_services.hpp"
#include "app/model/test.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {

class RunDataReset {
 public:
  // Every collaborator is one step of each reset: there is no fallback for a missing one.
  struct Services {
    const HistoryStorage* history = nullptr;
    const CostDataEraser* costs = nullptr;
    const SuiteLookup* suites = nullptr;
    // Removes a test's captures; a throw is logged and the reset goes on.
    std::function<void(const base::Uuid& testId, const std::filesystem::path& projectFolder)> deleteCaptures;
    // The upload of the project's run data; `done` once it is over, whatever its outcome.
    std::function<void(const std::filesystem::path& projectFolder, std::function<void()> done)> syncRunDataToCloud;
  };

  // Throws std::invalid_argument when a collaborator is missing.
  explicit RunDataReset(Services services);

  // `project`: the folder of the editor's open project; with none nothing is removed and `done`
  // follows at once. `done` is called once the upload is over.
  // Captures of tests that are no longer in `tests` stay.
  void resetProjectData(const std::optional<std::filesystem::path>& project, const std::vector<model::TestPtr>& tests,
                        std::function<void()> done) const;
  void resetTestData(const std::optional<std::filesystem::path>& project, const base::Uuid& testId,
                     std::function<void()> done) const;
  // The tests of the suite and of its sub-suites, in the suite service's order.
  void resetSuiteData(const std::optional<std::filesystem::path>& project, const base::Uuid& suiteId,
                      std::function<void()> done) const;
  bool hasRunHistory(const std::optional<std::filesystem::path>& project, const base::Uuid& testId) const;

 private:
  void deleteTestData(const base::Uuid& testId, const std::filesystem::path& project) const;
  void deleteCaptures(const base::Uuid& testId, const std::filesystem::path& project) const;
  void sync(const std::filesystem::path& project, std::function<void()> done) const;

  Services services_;
};

}  // namespace quarnel::history
