// The one in-memory store of the open project's suites and memberships. Every change is
// applied to the published state and saved at once; the state reloads when the project
// changes, when the application becomes active and when another instance saved the same
// project's suites file. Main executor only; the bus handler hops there first.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/environment/analytics_client.hpp"
#include "app/history/run_recording_services.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/model/test.hpp"
#include "app/projects/window_services.hpp"
#include "app/suites/suite_data.hpp"
#include "base/executor.hpp"
#include "base/iso8601.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::suites {

class SuiteService final : public projects::ProjectSuites, public history::SuiteLookup {
 public:
  using Track = std::function<void(environment::AnalyticsEvent, const environment::AnalyticsProperties&)>;

  // Every member is required: the service refuses services that leave one out.
  struct Services {
    base::Executor* mainExecutor = nullptr;
    const SuiteStorage* storage = nullptr;
    instances::CrossProcessBus* bus = nullptr;  // other instances' saves reload the suites
    Track track;                                // analytics events
    std::function<base::Date()> now;
  };

  // Subscribes to the bus's project events at once.
  explicit SuiteService(Services services);
  ~SuiteService() override;
  SuiteService(const SuiteService&) = delete;
  SuiteService& operator=(const SuiteService&) = delete;

  base::Observable<std::vector<Suite>> suitesList;
  base::Observable<std::vector<SuiteMembership>> memberships;
  base::Observable<std::optional<base::Uuid>> selectedSuiteId;
  // What the window tells the user about the suites file: that it could not be read (and so
  // every change is refused), or that the last save failed. None while the file is in order.
  base::Observable<std::optional<std::string>> storageNotice;
  const std::optional<std::filesystem::path>& currentProjectPath() const { return currentProjectPath_; }

  // Project and loading.
  void setProject(const std::optional<std::filesystem::path>& folder);
  void reload();
  // Writes the whole state when a project is set; a failed write is told through
  // `storageNotice` and the next change writes again.
  void save();
  // Whether changes are being refused: the project's suites file could not be read at the last
  // load, so a damaged or newer file is never replaced by the empty list that stood in for it,
  // and no change lives in memory only to be lost at quit. Every change is then refused, with
  // its reason in `storageNotice`; a later successful reload lifts the refusal.
  bool savingBlocked() const { return saveBlocked_; }

  // Changing suites. createSuite (below) creates unless changes are refused: no colour takes the next free one of
  // the palette, and a parent that is not an existing top-level suite makes a top-level suite.
  void updateSuite(const base::Uuid& id, const std::optional<std::string>& name, const std::optional<std::string>& colorHex);
  void setParent(const base::Uuid& id, const std::optional<base::Uuid>& parentId);
  void deleteSuite(const base::Uuid& id, bool deleteTests, const std::vector<model::TestPtr>& tests,
                   const std::function<void(const model::TestPtr&)>& onDeleteTest);

  // Changing memberships.
  void addTests(const base::Uuid& testId, const base::Uuid& suiteId);
  void removeTestFromSuite(const base::Uuid& testId, const base::Uuid& suiteId);
  void removeTest(const base::Uuid& testId);

  // Queries.
  std::optional<Suite> suite(const base::Uuid& id) const;
  std::vector<Suite> topLevelSuites() const;
  std::vector<Suite> subSuites(const base::Uuid& id) const;
  bool hasSubSuites(const base::Uuid& id) const;
  std::set<base::Uuid> testIds(const base::Uuid& suiteId) const;
  std::set<base::Uuid> testIdsIncludingSubSuitesSet(const base::Uuid& suiteId) const;
  bool isTestInSuite(const base::Uuid& testId, const base::Uuid& suiteId) const;
  std::vector<base::Uuid> suiteIdsContaining(const base::Uuid& testId) const;
  std::set<base::Uuid> unassignedTestIds(const std::set<base::Uuid>& testIds) const;
  std::vector<model::TestPtr> testsInSelectedSuite(const std::vector<model::TestPtr>& tests) const;
  // The parent a new suite may have: an existing top-level suite, else none.
  std::optional<base::Uuid> validatedParentId(const std::optional<base::Uuid>& parentId) const;

  // What the project window asks.
  std::vector<Suite> suites() const override { return suitesList.value(); }
  // None only while changes are refused (see savingBlocked).
  std::optional<Suite> createSuite(const std::string& name, std::optional<SuiteColor> color,
                                   const std::optional<base::Uuid>& parentId) override;
  void addTests(const base::Uuid& testId, const Suite& suite) override { addTests(testId, suite.id); }

  // What the run history asks.
  std::vector<std::string> suitesContaining(const base::Uuid& testId) const override;
  std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid& suiteId) const override;

  // From any thread: an event of the bus's project group.
  void handleProjectSavedFile(const instances::CrossProcessBusEvent& event);
  // The application became active.
  void handleDidBecomeActive();

 private:
  const SuiteMembership* firstMembership(const base::Uuid& suiteId) const;
  // False, with the reason published, while changes are refused.
  bool changesAllowed();
  void replaceSuites(std::vector<Suite> suites) { suitesList.set(std::move(suites)); }

  Services services_;
  std::optional<std::filesystem::path> currentProjectPath_;
  bool saveBlocked_ = false;
  instances::CrossProcessBusTokenRef busToken_;
  // Handlers posted to the main executor watch it, so none runs after destruction.
  base::Lifetime lifetime_;
};

}  // namespace quarnel::suites
