/*
 * Holds the current project's suites and memberships in memory, answers questions about them and
 * writes changes back to the suites file. A change first asks whether the file may be overwritten,
 * then edits a copy of the list, publishes the copy and saves both lists as one document. The
 * project has to be set before anything is loaded or stored. A file that exists but cannot be read
 * blocks changes until a reload succeeds, so that its contents are not lost. Saves by other
 * instances arrive over the bus and are handed to the main executor, where they cause a reload.
 */
#include "app/suites/suite_service.hpp"

#include <algorithm>
#include <stdexcept>

#include "app/instances/project_presence_registry.hpp"
#include "app/suites/suite_texts.hpp"
#include "base/log.hpp"

namespace quarnel::suites {

namespace fs = std::filesystem;

namespace {

// Has to match the path built by SuiteStorage::suitesFile, or events about the file would be
// ignored.
constexpr std::string_view kSuitesRelativePath = "Suites/suites.json";

}  // namespace

// Checks its services before subscribing: a constructor that throws gets no destructor call, so a
// subscription made earlier would keep a pointer to a dead object.
SuiteService::SuiteService(Services services) : services_(std::move(services)) {
  // Each is part of what the service does: another instance's save reloads it, a new suite is
  // counted, and every save is stamped.
  if (!services_.mainExecutor || !services_.storage || !services_.bus || !services_.track || !services_.now)
    throw std::invalid_argument(
        "the suite service needs the main executor, the suite storage, the cross-process bus, analytics and the clock");
  busToken_ = services_.bus->subscribe(
      instances::CrossProcessBusTopicGroup::project,
      [this](const instances::CrossProcessBusEvent& event) { handleProjectSavedFile(event); });
}

SuiteService::~SuiteService() {
  // The bus may deliver on its own thread until the subscription is gone.
  if (busToken_) services_.bus->unsubscribe(busToken_);
}

void SuiteService::setProject(const std::optional<fs::path>& folder) {
  if (!folder) {
    // With the path gone, save() and reload() return early, so the emptied lists cannot be written
    // over the file of the project just left.
    currentProjectPath_.reset();
    saveBlocked_ = false;
    storageNotice.set(std::nullopt);
    suitesList.set({});
    memberships.set({});
    selectedSuiteId.set(std::nullopt);
    return;
  }
  currentProjectPath_ = folder;
  reload();
}

void SuiteService::reload() {
  if (!currentProjectPath_) return;
  auto result = services_.storage->loadReporting(*currentProjectPath_);
  // An unusable file gives empty lists. Without this flag, the next change would save them over
  // the file. A missing file does not block, since there is nothing to lose.
  saveBlocked_ = result.outcome == SuiteStorage::LoadOutcome::unusable;
  if (saveBlocked_) {
    base::log(base::LogLevel::error, base::LogTag::TestSuites,
              "SuiteService", SuiteStorage::suitesFile(*currentProjectPath_).string() +
                  " could not be read; suite changes are refused until it reloads, so the file is not "
                  "overwritten. Repair or remove it to change suites again.");
    storageNotice.set(std::string(SuiteStorageTexts::unreadable));
  } else {
    storageNotice.set(std::nullopt);
  }
  auto suites = std::move(result.data.suites);
  // Stable, so suites with the same creation time keep their order in the file. The next save
  // stores the sorted order.
  std::stable_sort(suites.begin(), suites.end(), [](const Suite& a, const Suite& b) { return a.createdAt < b.createdAt; });
  suitesList.set(std::move(suites));
  memberships.set(std::move(result.data.memberships));
}

// Called first by the methods that edit suites. Without a project it allows the change, which then
// lives in memory only, because save() returns early.
bool SuiteService::changesAllowed() {
  if (!currentProjectPath_ || !saveBlocked_) return true;
  base::log(base::LogLevel::warn, base::LogTag::TestSuites,
            "SuiteService", "Suite change refused: " + SuiteStorage::suitesFile(*currentProjectPath_).string() +
                " failed to load and is kept as it is until a reload succeeds.");
  storageNotice.set(std::string(SuiteStorageTexts::changeRefused));
  return false;
}

// Writes both lists as a whole, so it belongs after all edits of a change. On failure the change
// stays in memory and a notice is shown; the next successful save writes it and clears the notice.
void SuiteService::save() {
  if (!currentProjectPath_ || saveBlocked_) return;
  SuiteData data;
  data.suites = suitesList.value();
  data.memberships = memberships.value();
  if (services_.storage->save(data, *currentProjectPath_)) {
    storageNotice.set(std::nullopt);
    return;
  }
  base::log(base::LogLevel::error, base::LogTag::TestSuites,
            "SuiteService", "Suites not saved: " + SuiteStorage::suitesFile(*currentProjectPath_).string() +
                " could not be written.");
  storageNotice.set(std::string(SuiteStorageTexts::saveFailed));
}

// Returns nothing only when changes are blocked. A failed save still returns the suite, which then
// exists in memory. An unsuitable parent does not stop the creation either: the suite becomes
// top-level.
std::optional<Suite> SuiteService::createSuite(const std::string& name, std::optional<SuiteColor> color,
                                               const std::optional<base::Uuid>& parentId) {
  if (!changesAllowed()) return std::nullopt;
  if (!color) {
    std::set<std::string> used;
    // Colours of sub-suites count as used too. With coral and amber taken, the new suite gets
    // citrus.
    for (const auto& suite : suitesList.value()) used.insert(suite.colorHex);
    color = nextAvailable(used);
  }
  Suite suite{base::Uuid::random(), name, std::string(rawValue(*color)), services_.now(), validatedParentId(parentId)};
  auto suites = suitesList.value();
  suites.push_back(suite);
  replaceSuites(std::move(suites));
  auto records = memberships.value();
  // Gives the suite an empty membership record at once, so it has a place in the stored order that
  // badges follow.
  records.push_back({suite.id, {}});
  memberships.set(std::move(records));
  save();
  services_.track(environment::AnalyticsEvent::suiteCreated,
                  {{"suite_count", static_cast<std::int64_t>(suitesList.value().size())}});
  return suite;
}

// An absent argument leaves its field alone. The colour is stored as given, without a check
// against the palette.
void SuiteService::updateSuite(const base::Uuid& id, const std::optional<std::string>& name,
                               const std::optional<std::string>& colorHex) {
  if (!changesAllowed()) return;
  auto suites = suitesList.value();
  auto found = std::find_if(suites.begin(), suites.end(), [&](const Suite& suite) { return suite.id == id; });
  if (found == suites.end()) return;
  if (name) found->name = *name;
  if (colorHex) found->colorHex = *colorHex;
  replaceSuites(std::move(suites));
  save();
}

// No parent moves the suite to the top level. Requests that would break the nesting rule are
// ignored without a notice. If Sub is in Top, neither Sub can become a parent nor Top a sub-suite.
void SuiteService::setParent(const base::Uuid& id, const std::optional<base::Uuid>& parentId) {
  if (!changesAllowed()) return;
  auto suites = suitesList.value();
  auto found = std::find_if(suites.begin(), suites.end(), [&](const Suite& suite) { return suite.id == id; });
  if (found == suites.end()) return;
  if (parentId) {
    // One level of nesting: the parent must be another top-level suite, and a suite with
    // sub-suites of its own cannot become one.
    if (*parentId == id) return;
    auto parent = suite(*parentId);
    if (!parent || parent->parentId) return;
    if (hasSubSuites(id)) return;
  }
  // Nothing would change, so the file is not written and other instances are not made to reload.
  if (found->parentId == parentId) return;
  found->parentId = parentId;
  replaceSuites(std::move(suites));
  save();
}

// Sub-suites are not deleted with their parent; they move to the top level. With deleteTests, only
// the tests held directly by this suite are passed to the callback, not those of its sub-suites.
// An unknown id returns before the check, so it raises no notice.
void SuiteService::deleteSuite(const base::Uuid& id, bool deleteTests, const std::vector<model::TestPtr>& tests,
                               const std::function<void(const model::TestPtr&)>& onDeleteTest) {
  if (!suite(id) || !changesAllowed()) return;
  if (deleteTests && onDeleteTest) {
    // testIds returns a copy, so the callback may take tests out of memberships while the loop
    // runs. Ids without a test in the given list are skipped.
    for (const auto& testId : testIds(id)) {
      auto test = std::find_if(tests.begin(), tests.end(), [&](const model::TestPtr& t) { return t->id() == testId; });
      if (test != tests.end()) onDeleteTest(*test);
    }
  }
  // The callback may have changed memberships (a deleted test leaves every suite): read anew.
  auto suites = suitesList.value();
  auto found = std::find_if(suites.begin(), suites.end(), [&](const Suite& suite) { return suite.id == id; });
  if (found != suites.end()) suites.erase(found);
  for (auto& suite : suites)
    if (suite.parentId == id) suite.parentId.reset();
  replaceSuites(std::move(suites));
  auto records = memberships.value();
  // Removes every record of the suite, although lookups use only the first.
  std::erase_if(records, [&](const SuiteMembership& record) { return record.suiteId == id; });
  memberships.set(std::move(records));
  if (selectedSuiteId.value() == id) selectedSuiteId.set(std::nullopt);
  save();
}

// Adds one test. Neither id is checked: an unknown suite id gets a record of its own, and a test
// id may match no test. Adding a test twice leaves the set as it was.
void SuiteService::addTests(const base::Uuid& testId, const base::Uuid& suiteId) {
  if (!changesAllowed()) return;
  auto records = memberships.value();
  auto found = std::find_if(records.begin(), records.end(), [&](const SuiteMembership& r) { return r.suiteId == suiteId; });
  if (found != records.end())
    found->testIds.insert(testId);
  else
    records.push_back({suiteId, {testId}});
  memberships.set(std::move(records));
  save();
}

void SuiteService::removeTestFromSuite(const base::Uuid& testId, const base::Uuid& suiteId) {
  if (!changesAllowed()) return;
  auto records = memberships.value();
  auto found = std::find_if(records.begin(), records.end(), [&](const SuiteMembership& r) { return r.suiteId == suiteId; });
  if (found == records.end()) return;
  found->testIds.erase(testId);
  memberships.set(std::move(records));
  save();
}

// Takes the test out of every suite, with at most one save. It needs no check for a blocked file:
// an unusable load leaves the memberships empty and additions are refused, so no record holds the
// test then.
void SuiteService::removeTest(const base::Uuid& testId) {
  auto records = memberships.value();
  bool held = false;
  // The erase has to stand left of the ||. The other way round, the first hit would short-circuit
  // the rest and leave the test in later suites.
  for (auto& record : records) held = record.testIds.erase(testId) > 0 || held;
  if (!held) return;
  memberships.set(std::move(records));
  save();
}

std::optional<Suite> SuiteService::suite(const base::Uuid& id) const {
  for (const auto& suite : suitesList.value())
    if (suite.id == id) return suite;
  return std::nullopt;
}

std::vector<Suite> SuiteService::topLevelSuites() const {
  std::vector<Suite> result;
  for (const auto& suite : suitesList.value())
    if (!suite.parentId) result.push_back(suite);
  return result;
}

std::vector<Suite> SuiteService::subSuites(const base::Uuid& id) const {
  std::vector<Suite> result;
  for (const auto& suite : suitesList.value())
    if (suite.parentId == id) result.push_back(suite);
  return result;
}

bool SuiteService::hasSubSuites(const base::Uuid& id) const {
  const auto& suites = suitesList.value();
  return std::any_of(suites.begin(), suites.end(), [&](const Suite& suite) { return suite.parentId == id; });
}

// The pointer leads into the current list and is good only until memberships is next set. Should a
// suite have several records, only the first counts.
const SuiteMembership* SuiteService::firstMembership(const base::Uuid& suiteId) const {
  for (const auto& record : memberships.value())
    if (record.suiteId == suiteId) return &record;
  return nullptr;
}

std::set<base::Uuid> SuiteService::testIds(const base::Uuid& suiteId) const {
  auto* record = firstMembership(suiteId);
  return record ? record->testIds : std::set<base::Uuid>{};
}

// Going down one level is enough, because sub-suites have none of their own. With a in Top and
// both a and b in Sub, the result is {a, b}: a shared test counts once.
std::set<base::Uuid> SuiteService::testIdsIncludingSubSuitesSet(const base::Uuid& suiteId) const {
  auto ids = testIds(suiteId);
  for (const auto& sub : subSuites(suiteId)) {
    auto subIds = testIds(sub.id);
    ids.insert(subIds.begin(), subIds.end());
  }
  return ids;
}

// The order is that of the ids, not the order in which tests were added.
std::vector<base::Uuid> SuiteService::testIdsIncludingSubSuites(const base::Uuid& suiteId) const {
  auto ids = testIdsIncludingSubSuitesSet(suiteId);
  return {ids.begin(), ids.end()};
}

bool SuiteService::isTestInSuite(const base::Uuid& testId, const base::Uuid& suiteId) const {
  auto* record = firstMembership(suiteId);
  return record && record->testIds.contains(testId);
}

// Follows the order of the memberships and may include ids whose suite is not in the list;
// suitesContaining drops those.
std::vector<base::Uuid> SuiteService::suiteIdsContaining(const base::Uuid& testId) const {
  std::vector<base::Uuid> ids;
  for (const auto& record : memberships.value())
    if (record.testIds.contains(testId)) ids.push_back(record.suiteId);
  return ids;
}

std::vector<std::string> SuiteService::suitesContaining(const base::Uuid& testId) const {
  std::vector<std::string> names;
  for (const auto& id : suiteIdsContaining(testId))
    if (auto found = suite(id)) names.push_back(found->name);
  return names;
}

// Of {a, b, c} with records {a} and {a, b}, only c remains.
std::set<base::Uuid> SuiteService::unassignedTestIds(const std::set<base::Uuid>& ids) const {
  auto result = ids;
  for (const auto& record : memberships.value())
    for (const auto& id : record.testIds) result.erase(id);
  return result;
}

// No selection means no filter. Otherwise the tests of the suite and its sub-suites are kept in
// the order given.
std::vector<model::TestPtr> SuiteService::testsInSelectedSuite(const std::vector<model::TestPtr>& tests) const {
  if (!selectedSuiteId.value()) return tests;
  auto ids = testIdsIncludingSubSuitesSet(*selectedSuiteId.value());
  std::vector<model::TestPtr> result;
  for (const auto& test : tests)
    if (ids.contains(test->id())) result.push_back(test);
  return result;
}

// The nesting rule for new suites: a parent that is unknown or itself a sub-suite is dropped, not
// reported.
std::optional<base::Uuid> SuiteService::validatedParentId(const std::optional<base::Uuid>& parentId) const {
  if (!parentId) return std::nullopt;
  auto parent = suite(*parentId);
  if (!parent || parent->parentId) return std::nullopt;
  return parentId;
}

// May run on the bus's own thread, so it reads only the event and leaves the service's state to
// the posted task.
void SuiteService::handleProjectSavedFile(const instances::CrossProcessBusEvent& event) {
  if (event.type != instances::CrossProcessBusEvent::Type::projectSavedFile) return;
  if (event.relativePath != kSuitesRelativePath) return;
  const auto alive = lifetime_.watch();
  services_.mainExecutor->post([this, alive, projectId = event.projectId] {
    // The service may be destroyed before the task runs, so alive is tested before any member is
    // touched. The project is compared here rather than at arrival, so a project switch in between
    // does not cause a needless reload.
    if (!alive || !currentProjectPath_) return;
    if (instances::ProjectPresenceRegistry::standardizedPath(*currentProjectPath_) == projectId) reload();
  });
}

// Rereads the file when the application becomes active. This is also how a file repaired in the
// meantime lifts the block on changes.
void SuiteService::handleDidBecomeActive() {
  const auto alive = lifetime_.watch();
  services_.mainExecutor->post([this, alive] {
    if (alive && currentProjectPath_) reload();
  });
}

}  // namespace quarnel::suites
