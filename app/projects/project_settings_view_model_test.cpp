/*
 * Checks the settings model against real files in a temporary home, with an executor that runs
 * posted tasks only when a test asks for it. That makes the turns visible: a test acts, looks at
 * the state before the turn, calls runDue() and looks again. Device refreshes still run on the
 * model's own worker thread, so tests that depend on their end use runUntil(). The fixture
 * supplies the services and counts saves, device calls and removed observers, while the file rules
 * are tested through the model's static functions without a fixture.
 */
#include "app/projects/project_settings_view_model.hpp"

#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/instances/multi_instance_coordinator.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "testing/instances/event_inbox.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// A settings storage that counts its announced saves, and device services that list nothing
// and count the refreshes they are asked for. The lists the platform's services publish are
// checked with those services, in the platform's tests.
struct SettingsFixture : ::testing::Test {
  // Without a bus of its own the model listens on this instance's, which no other instance shares.
  std::shared_ptr<ProjectSettingsViewModel> makeModel(instances::CrossProcessBus* bus = nullptr) {
    return keep(ProjectSettingsViewModel::create(services(bus ? bus : &self.bus)));
  }
  std::shared_ptr<ProjectSettingsViewModel> keep(std::shared_ptr<ProjectSettingsViewModel> model) {
    // Held weakly, so a test can still end its model by dropping its own pointer.
    made.push_back(model);
    return model;
  }
  // A device refresh still on its worker uses this fixture's services: let it end first.
  ~SettingsFixture() override {
    // The flags fall in a task on the main executor, so waiting here has to run that executor.
    // Models that are already gone are skipped.
    for (const auto& weak : made)
      if (auto model = weak.lock()) main.runUntil([&model] { return !model->isLoadingAvds.value(); });
  }
  ProjectSettingsViewModelServices services(instances::CrossProcessBus* bus) {
    ProjectSettingsViewModelServices services;
    services.mainExecutor = &main;
    services.storage = &storage;
    services.bus = bus;
    services.observeDidBecomeActive = [this](std::function<void()> activated) {
      // The inner subscription sits in a shared_ptr so that the closure returned below can be
      // copied and each copy still cancels the same one.
      auto observer = std::make_shared<base::Subscription>(
          activations.subscribe([activated = std::move(activated)](const int&) { activated(); }));
      return base::Subscription([this, observer] {
        observer->cancel();
        // Counting here lets a test see that a model has let go of its observer, which happens
        // when the model is destroyed.
        ++observersRemoved;
      });
    };
    // One full refresh adds two to the count, one here and one in listAVDs. publishAVDs stays
    // unset, so the model skips that step.
    services.devices.refreshSimulators = [this] { ++deviceRefreshes; };
    services.devices.listAVDs = [this] {
      ++deviceRefreshes;
      return std::vector<std::string>{};
    };
    return services;
  }

  // The order of these members matters: the instance and the project path are built from
  // home.root(), and the instance also takes the clock, so both must come first.
  testing::TemporaryHome home;
  base::ManualClock ownClock;
  testing::TestInstance self{home.root() / "own-bus", ownClock};
  // Atomic because the device callbacks raise it on the model's worker thread while tests read it
  // on theirs.
  std::atomic<int> deviceRefreshes = 0;
  testing::ManualExecutor main;
  int saves = 0;
  // The callback runs for each announced save, so `saves` counts writes made through this storage
  // and not files that a test writes itself.
  ProjectSettingsStorage storage{[this](const fs::path&, const fs::path&) { ++saves; }};
  fs::path project = home.root() / "Projects" / "Shop";
  // The application's activations: each new count is one.
  base::Observable<int> activations{0};
  void becomeActive() { activations.set(activations.value() + 1); }
  int observersRemoved = 0;
  std::vector<std::weak_ptr<ProjectSettingsViewModel>> made;
};

// Binary mode keeps the bytes as given, which matters for text that is deliberately not valid
// UTF-8.
void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// One settings line as a project file has it. The value goes in as it is, so a caller that wants
// quotes passes them along.
std::string pbxproj(const std::string& bundleIdentifier) {
  return "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = " + bundleIdentifier + ";\n";
}

// Each of these is part of what the model does; one left out would fail in silence.
TEST_F(SettingsFixture, AModelWithoutOneOfItsCollaboratorsIsRefused) {
  // The complete set is accepted first, so each refusal below can only come from the one part left
  // out.
  EXPECT_NO_THROW(ProjectSettingsViewModel::create(services(&self.bus)));
  const std::vector<std::pair<std::string, std::function<void(ProjectSettingsViewModelServices&)>>> missing{
      {"mainExecutor", [](auto& services) { services.mainExecutor = nullptr; }},
      {"storage", [](auto& services) { services.storage = nullptr; }},
      {"bus", [](auto& services) { services.bus = nullptr; }},
      {"observeDidBecomeActive", [](auto& services) { services.observeDidBecomeActive = {}; }},
  };
  for (const auto& [name, leaveOut] : missing) {
    // Built anew on each pass, because create() takes the set by move and the one before lacks
    // another part.
    auto given = services(&self.bus);
    leaveOut(given);
    EXPECT_THROW(ProjectSettingsViewModel::create(std::move(given)), Error) << name;
  }
}

TEST_F(SettingsFixture, LoadingNoFolderGivesTheDefaultRecordRefreshesNothingAndSavesNothing) {
  auto model = makeModel();
  // Edited before the load, so the default record seen afterwards shows that load() replaced it
  // and did not merely leave it alone.
  model->edit([](ProjectSettings& record) { record.bundleIdentifier = "com.shop"; });
  model->load(std::nullopt);
  main.runDue();
  EXPECT_EQ(model->settings.value(), ProjectSettings::defaultSettings());
  EXPECT_EQ(deviceRefreshes, 0);
  // With no folder bound, save() returns before it reaches the storage, so the count stays at 0.
  model->save();
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(model->currentProjectPath());
}

// The tools may take seconds: the main executor goes on running while they do, and the flags
// fall there once both lists are in.
TEST_F(SettingsFixture, TheDeviceRefreshRunsOffTheMainExecutorAndLowersTheFlagsThere) {
  const auto mainThread = std::this_thread::get_id();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> onMainThread = 0;
  std::atomic<bool> avdsListed = false;
  std::vector<std::string> published;
  auto given = services(&self.bus);
  given.devices.refreshSimulators = [&] {
    // The comparison adds 1 when the tool is called on the test's own thread, so a total of 0 at
    // the end means neither tool was.
    onMainThread += std::this_thread::get_id() == mainThread;
    // The limit keeps a failure from hanging: if the refresh ran on the main executor, runDue()
    // below would wait here for a release that comes only after it.
    released.wait_for(std::chrono::seconds(5));
  };
  given.devices.listAVDs = [&] {
    onMainThread += std::this_thread::get_id() == mainThread;
    avdsListed = true;
    return std::vector<std::string>{"Pixel_8"};
  };
  given.devices.publishAVDs = [&](const std::vector<std::string>& names) { published = names; };
  auto model = keep(ProjectSettingsViewModel::create(std::move(given)));
  model->load(project);
  main.runDue();  // returns while the simulator tool still runs
  EXPECT_TRUE(model->isLoadingSimulators.value());
  EXPECT_TRUE(model->isLoadingAvds.value());
  // The worker calls the simulator tool first and is still held inside it, so the AVD listing
  // cannot have begun.
  EXPECT_FALSE(avdsListed);

  release.set_value();
  // runUntil() keeps running posted tasks until the worker has handed back and the flags have
  // dropped. The values below are read only after that, when the worker is done writing them.
  ASSERT_TRUE(main.runUntil([&] { return !model->isLoadingAvds.value(); }));
  EXPECT_FALSE(model->isLoadingSimulators.value());
  EXPECT_EQ(onMainThread, 0);
  EXPECT_EQ(published, (std::vector<std::string>{"Pixel_8"}));
}

TEST_F(SettingsFixture, AFolderWithoutSettingsShowsTheDefaultAndTheFirstEditCreatesTheFile) {
  fs::create_directories(project);
  writeText(project / "unrelated.txt", "x");
  auto model = makeModel();
  model->load(project);
  EXPECT_EQ(model->settings.value(), ProjectSettings::defaultSettings());
  EXPECT_FALSE(fs::exists(project / "settings.json"));  // loading never writes

  std::vector<bool> savingSeen;
  // `watch` keeps the subscription alive for the rest of the test. It hears changes only, so the
  // first entry is the true of the first save and not the false before it.
  auto watch = model->isSaving.subscribe([&savingSeen](bool saving) { savingSeen.push_back(saving); });
  model->edit([](ProjectSettings& record) {
    record.bundleIdentifier = "com.shop";
    record.windowNameOverride = "Kept";
  });
  model->save();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(savingSeen, (std::vector<bool>{true, false}));
  // Reads the file back through the storage, so this compares what was written with what the model
  // shows.
  EXPECT_EQ(storage.load(project), model->settings.value());
  EXPECT_EQ(storage.storedPlatform(project), ProjectSettings::defaultSettings().activePlatform);

  model->save();  // an unchanged record is written and announced again
  EXPECT_EQ(saves, 2);
}

TEST(XcodeProjectSearch, TakesTheFirstInListingOrderThenLooksOneLevelDown) {
  testing::TemporaryHome home;
  fs::path top = home.root() / "top";
  fs::create_directories(top / "B.xcodeproj");
  fs::create_directories(top / "A.xcodeproj");
  fs::create_directories(top / "Sources");
  // The order of a directory listing is not specified, so the test lists the folder itself and
  // expects whichever project comes first, A or B.
  fs::path firstListed;
  for (const auto& entry : fs::directory_iterator(top)) {
    if (entry.path().extension() == ".xcodeproj") {
      firstListed = entry.path();
      break;
    }
  }
  EXPECT_EQ(ProjectSettingsViewModel::findXcodeProject(top), firstListed);

  fs::path nested = home.root() / "nested";
  fs::create_directories(nested / "App" / "Shop.xcodeproj");
  // Its extension is ".txt", so the search must pass it over and go down into App.
  writeText(nested / "README.xcodeproj.txt", "");
  EXPECT_EQ(ProjectSettingsViewModel::findXcodeProject(nested), nested / "App" / "Shop.xcodeproj");

  fs::path deep = home.root() / "deep";
  // The project lies two levels down, one deeper than the search goes, so nothing is found.
  fs::create_directories(deep / "ios" / "App" / "Shop.xcodeproj");
  fs::create_directories(deep / "Upper.XCODEPROJ");  // the extension is compared exactly
  EXPECT_FALSE(ProjectSettingsViewModel::findXcodeProject(deep));
  // A folder that cannot be listed reads as an empty one and gives no result instead of an error.
  EXPECT_FALSE(ProjectSettingsViewModel::findXcodeProject(home.root() / "missing"));
}

TEST(BundleIdentifierLine, TakesTheFirstLiteralUncommentedValue) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  // The rows cover what makes a line unfit: a "$" reference, a comment opening or an empty value
  // sends the search on to the next line. A literal value ends it, even when it belongs to a test
  // target, as com.tests.UITests does.
  for (const auto& [text, want] : std::vector<Case>{
           {"PRODUCT_BUNDLE_IDENTIFIER = \"$(PRODUCT_NAME).app\";\nPRODUCT_BUNDLE_IDENTIFIER = com.shop.app;\n",
            "com.shop.app"},
           {"\t\tPRODUCT_BUNDLE_IDENTIFIER = \"com.shop.quoted\";", "com.shop.quoted"},
           {"/* PRODUCT_BUNDLE_IDENTIFIER = com.comment; */\nPRODUCT_BUNDLE_IDENTIFIER = com.real;", "com.real"},
           {"PRODUCT_BUNDLE_IDENTIFIER = ;\nPRODUCT_BUNDLE_IDENTIFIER = com.second;", "com.second"},
           {"PRODUCT_BUNDLE_IDENTIFIER = com.tests.UITests;\nPRODUCT_BUNDLE_IDENTIFIER = com.app;", "com.tests.UITests"},
           {"INFOPLIST_KEY = com.other;", std::nullopt},
           {"PRODUCT_BUNDLE_IDENTIFIER = ${BASE}.app;", std::nullopt},
           // Carriage returns end lines too: none is left at the end of the value.
           {"PRODUCT_BUNDLE_IDENTIFIER = com.crlf;\r\nPRODUCT_BUNDLE_IDENTIFIER = com.next;\r\n", "com.crlf"},
           {"/* PRODUCT_BUNDLE_IDENTIFIER */\rPRODUCT_BUNDLE_IDENTIFIER = com.cr;\r", "com.cr"},
       }) {
    // Prints the row's text with a failure, since all rows share one expectation.
    SCOPED_TRACE(text);
    EXPECT_EQ(ProjectSettingsViewModel::bundleIdentifierInProjectFile(text), want);
  }
}

TEST_F(SettingsFixture, PickingAnXcodeFolderStoresItAndFillsTheBundleIdentifierOnce) {
  fs::path app = home.root() / "ShopApp";
  // The project sits one level below the picked folder, and its first identifier line holds a
  // reference, so both the step down and the skip to the second line are needed to get
  // com.shop.ios.
  writeText(app / "ios" / "Shop.xcodeproj" / "project.pbxproj",
            pbxproj("\"$(PRODUCT_BUNDLE_IDENTIFIER_BASE)\"") + pbxproj("com.shop.ios"));
  auto model = makeModel();
  model->load(project);
  main.runDue();

  model->setXcodeProjectPath(app.string());
  EXPECT_TRUE(model->isDetectingBundleId.value());
  EXPECT_EQ(saves, 1);  // the path is saved before the detection runs
  EXPECT_EQ(storage.load(project).xcodeProjectPath, app.string());
  main.runDue();
  EXPECT_FALSE(model->isDetectingBundleId.value());
  EXPECT_EQ(model->settings.value().bundleIdentifier, "com.shop.ios");
  EXPECT_EQ(storage.load(project).bundleIdentifier, "com.shop.ios");
  // Two saves in all: one for the path and one for the detected identifier.
  EXPECT_EQ(saves, 2);

  // Already set: the detection runs but neither changes nor saves it.
  model->edit([](ProjectSettings& record) { record.bundleIdentifier = "com.mine"; });
  model->setXcodeProjectPath(app.string());
  main.runDue();
  EXPECT_EQ(model->settings.value().bundleIdentifier, "com.mine");
  // Only the setter's own save is added. edit() writes nothing, and the detection stops at the
  // identifier that is already set.
  EXPECT_EQ(saves, 3);

  // Cleared or emptied: stored, saved, nothing detected.
  model->setXcodeProjectPath(std::string());
  EXPECT_FALSE(model->isDetectingBundleId.value());
  model->setXcodeProjectPath(std::nullopt);
  EXPECT_FALSE(model->isDetectingBundleId.value());
  // One save for each of the two calls, 3 + 2 = 5, although neither starts a detection.
  EXPECT_EQ(saves, 5);
  EXPECT_FALSE(storage.load(project).xcodeProjectPath);
}

TEST_F(SettingsFixture, AFolderPickedWhileADetectionRunsIsStoredButNotRead) {
  fs::path first = home.root() / "First";
  fs::path second = home.root() / "Second";
  writeText(first / "A.xcodeproj" / "project.pbxproj", pbxproj("com.first"));
  writeText(second / "B.xcodeproj" / "project.pbxproj", pbxproj("com.second"));
  writeText(second / "app" / "build.gradle", "applicationId \"com.android\"\n");
  auto model = makeModel();
  model->load(project);
  main.runDue();

  model->setXcodeProjectPath(first.string());
  // The first detection is queued but has not run, so its flag is up: this path replaces the
  // stored one and no second detection is queued.
  model->setXcodeProjectPath(second.string());
  model->setAndroidProjectPath(second.string());  // the other kind runs alongside
  EXPECT_TRUE(model->isDetectingApplicationId.value());
  main.runDue();
  EXPECT_EQ(model->settings.value().xcodeProjectPath, second.string());
  // The path and the identifier come from different folders here, because the one detection that
  // ran kept the path it was started with.
  EXPECT_EQ(model->settings.value().bundleIdentifier, "com.first");
  EXPECT_EQ(model->settings.value().applicationId, "com.android");
  EXPECT_EQ(storage.load(project), model->settings.value());
}

TEST_F(SettingsFixture, AProjectFileThatIsNotUtf8OrMissingChangesNothing) {
  fs::path broken = home.root() / "Broken";
  // The byte 0xFF never occurs in valid UTF-8, so the whole file is refused and not just this
  // line.
  writeText(broken / "A.xcodeproj" / "project.pbxproj", "PRODUCT_BUNDLE_IDENTIFIER = com.\xff;\n");
  fs::path empty = home.root() / "Empty";
  // A project folder without project.pbxproj inside: the search finds it, but there is no text to
  // read.
  fs::create_directories(empty / "B.xcodeproj");
  auto model = makeModel();
  model->load(project);
  main.runDue();
  for (const auto& folder : {broken, empty}) {
    model->setXcodeProjectPath(folder.string());
    main.runDue();
    EXPECT_FALSE(model->settings.value().bundleIdentifier);
    EXPECT_FALSE(model->isDetectingBundleId.value());
  }
  // One save for each picked path and none for an identifier.
  EXPECT_EQ(saves, 2);
}

TEST(ApplicationIdLine, TakesTheFirstDoubleQuotedValueOfALineMentioningIt) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  // The rule is plain text matching: a commented line and applicationIdSuffix both count as
  // mentions, and an empty pair of quotes is a result that ends the search. Single quotes or a
  // missing closing quote send it on to the next line.
  for (const auto& [text, want] : std::vector<Case>{
           {"android {\n  defaultConfig {\n    applicationId = \"com.shop.android\"\n", "com.shop.android"},
           {"applicationId 'com.single'\n", std::nullopt},
           {"// applicationId \"com.commented\"\napplicationId \"com.real\"", "com.commented"},
           {"applicationIdSuffix \".debug\"\napplicationId \"com.real\"", ".debug"},
           {"applicationId \"\"\napplicationId \"com.later\"", ""},
           {"applicationId \"unterminated\n", std::nullopt},
           {"namespace \"com.namespace\"", std::nullopt},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ProjectSettingsViewModel::applicationIdInGradleText(text), want);
  }
}

TEST_F(SettingsFixture, PickingAnAndroidFolderReadsTheKotlinBuildFileFirst) {
  fs::path both = home.root() / "Both";
  writeText(both / "app" / "build.gradle.kts", "android {\n    applicationId = \"com.kotlin\"\n}\n");
  writeText(both / "app" / "build.gradle", "applicationId \"com.groovy\"\n");
  EXPECT_EQ(ProjectSettingsViewModel::gradleBuildFile(both), both / "app" / "build.gradle.kts");
  EXPECT_FALSE(ProjectSettingsViewModel::gradleBuildFile(home.root() / "None"));

  fs::path emptyQuotes = home.root() / "EmptyQuotes";
  // Only the Groovy file exists here, so this folder also covers the second choice of
  // gradleBuildFile().
  writeText(emptyQuotes / "app" / "build.gradle", "applicationId \"\"\n");

  auto model = makeModel();
  model->load(project);
  main.runDue();
  model->setAndroidProjectPath(both.string());
  main.runDue();
  EXPECT_EQ(model->settings.value().applicationId, "com.kotlin");
  EXPECT_FALSE(model->isDetectingApplicationId.value());

  // Clears the identifier found before, since a detection leaves one that is set untouched.
  model->edit([](ProjectSettings& record) { record.applicationId.reset(); });
  model->setAndroidProjectPath(emptyQuotes.string());
  main.runDue();
  // The empty text replaces the unset value and reaches the file as "", which hasAndroidProject()
  // below does not take as an Android project.
  EXPECT_EQ(model->settings.value().applicationId, "");
  auto stored = json::parse(base::readFile(project / "settings.json").value());
  EXPECT_EQ(stored.at("applicationId"), "");
  EXPECT_FALSE(storage.load(project).hasAndroidProject());
}

// Two instances on one base root: instance A saves, the model of instance B reloads.
TEST_F(SettingsFixture, AnotherInstancesSaveOfThisProjectsSettingsReloadsTheRecord) {
  fs::path baseRoot = home.dataHome() / "Quarnel";
  base::ManualClock busClock;
  // Both instances share one base root and one clock, which is what lets an event published on the
  // writer's bus reach the reader's.
  testing::TestInstance writer(baseRoot, busClock);
  testing::TestInstance reader(baseRoot, busClock);
  instances::CoordinatorServices coordinatorServices;
  coordinatorServices.bus = &writer.bus;
  instances::MultiInstanceCoordinator coordinator(coordinatorServices);
  // Each save on this storage is announced through the coordinator on the writer's bus, as another
  // running instance would do it.
  ProjectSettingsStorage writerStorage(
      [&coordinator](const fs::path& file, const fs::path& folder) { coordinator.publishSavedFile(file, folder); });

  auto model = makeModel(&reader.bus);
  testing::EventInbox inbox;  // subscribed after the model, so it hears each event after it
  auto token = reader.bus.subscribe(instances::CrossProcessBusTopicGroup::project, inbox.handler());
  model->load(project / "");  // a trailing slash names the same project
  main.runDue();

  ProjectSettings remote;
  remote.bundleIdentifier = "com.remote";
  writerStorage.save(remote, project);
  // Two steps are needed: the wait ends once the event has reached the reader's bus, and runDue()
  // then runs the reload that the model posted for it.
  ASSERT_TRUE(inbox.waitFor(1));
  main.runDue();
  EXPECT_EQ(model->settings.value().bundleIdentifier, "com.remote");

  // Another project's settings and another file of this project change nothing, even though
  // the file on disk has changed meanwhile.
  ProjectSettings later;
  later.bundleIdentifier = "com.later";
  // Written past the storage, so no event announces it. If one of the unrelated events below did
  // cause a reload, the record would show com.later.
  base::writeFileAtomically(project / "settings.json", later.encoded());
  writerStorage.save(later, home.root() / "Other");
  coordinator.publishSavedFile(project / "metadata.json", project);
  // The count covers the whole test: the first save, the other project's save and the metadata
  // file.
  ASSERT_TRUE(inbox.waitFor(3));
  EXPECT_EQ(inbox.events()[2].relativePath, "metadata.json");
  main.runDue();
  EXPECT_EQ(model->settings.value().bundleIdentifier, "com.remote");

  // After the model is gone an event does nothing.
  model.reset();
  writerStorage.save(remote, project);
  ASSERT_TRUE(inbox.waitFor(4));
  main.runDue();
  reader.bus.unsubscribe(token);
}

TEST_F(SettingsFixture, BecomingActiveRereadsTheFile) {
  auto model = makeModel();
  model->load(project);
  main.runDue();
  ProjectSettings byHand;
  byHand.activePlatform = TargetPlatform::android;
  byHand.avdName = "Pixel";
  // Stands for a change made outside the application: the file is new, but nothing tells the model
  // until the activation.
  writeText(project / "settings.json", byHand.encoded());
  becomeActive();
  // The activation has only queued the re-read, so the old record still shows until the next turn.
  EXPECT_EQ(model->settings.value(), ProjectSettings::defaultSettings());
  main.runDue();
  EXPECT_EQ(model->settings.value(), byHand);

  // A settings file that is gone reads as the default record, so the earlier values do not linger.
  fs::remove(project / "settings.json");
  becomeActive();
  main.runDue();
  EXPECT_EQ(model->settings.value(), ProjectSettings::defaultSettings());

  // Unbound models re-read nothing.
  model->load(std::nullopt);
  // The file differs from the default again, so a re-read by the unbound model would show.
  writeText(project / "settings.json", byHand.encoded());
  becomeActive();
  main.runDue();
  EXPECT_EQ(model->settings.value(), ProjectSettings::defaultSettings());

  // A model that is gone has removed its observer, even with a re-read still queued.
  model->load(project);
  // Queues a re-read that holds the model only weakly, so it does not keep the model alive after
  // the reset below.
  model->handleDidBecomeActive();
  model.reset();
  // The load's device refresh holds the model on its worker until the flags fall on the main
  // executor: the model ends, and its observer goes, once that hand-back has run.
  EXPECT_TRUE(main.runUntil([&] { return observersRemoved == 1; }));
  EXPECT_EQ(observersRemoved, 1);
  // With the observer gone, this activation has nobody to call, and the turn after it must pass
  // without touching the ended model.
  becomeActive();
  main.runDue();
}

}  // namespace
}  // namespace quarnel::projects
