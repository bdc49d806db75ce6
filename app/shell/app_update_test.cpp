/*
 * Checks version parsing, the choice of update state, the notice texts and the coordinator's
 * behaviour over time. The first tests are pure: they pass entries made by entry() through
 * evaluate() and compare the results. The coordinator tests use a fixture with a fake
 * configuration, a recording launcher and an executor whose clock moves only when the test
 * advances it. A changed configuration therefore shows up only after the test lets a refresh run.
 */
#include "app/shell/app_update.hpp"

#include <gtest/gtest.h>

#include "app/environment/quarnel_config.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::shell {
namespace {

using environment::AppUpdateInfo;
using environment::AppUpdateSeverity;
using Kind = AppUpdateState::Kind;

// Covers both version readings and the separate rule for builds, where unreadable text gives 0 and
// not a failure.
TEST(AppVersionTest, ParsesBuildsAndVersionsLenientlyAndStrictly) {
  struct Case {
    const char* text;
    std::int64_t build;
  } builds[] = {{"57", 57}, {"2024.10.57", 57}, {"1.2.", 2}, {"build-7", 0}, {"", 0}, {"2.0.113", 113},
                 // The last piece is read as any integer is, sign and all.
                 {"1.+5", 5}, {"1.2.-3", -3}};
  // In "2024.10.57" only the last piece counts. "1.2." ends in an empty piece, so the 2 before it
  // is taken, and "build-7" has no dot and is no integer as a whole, so it gives 0.
  for (const auto& c : builds) EXPECT_EQ(AppVersion::parseBuild(c.text), c.build) << c.text;

  EXPECT_EQ(AppVersion::fromShortVersion("1.4", 57), (AppVersion{1, 4, 0, 57}));
  EXPECT_EQ(AppVersion::fromShortVersion("2", 0), (AppVersion{2, 0, 0, 0}));
  // One text for each kind of refusal, among them too many pieces, an empty piece, a negative
  // piece and letters. Even the lenient reading fills in only pieces missing at the end.
  for (const char* bad : {"1.4.2.1", "1..2", "1.-1.0", "", "a.b"}) {
    EXPECT_EQ(AppVersion::fromShortVersion(bad, 1), std::nullopt) << bad;
  }
  // A well-formed version text does not help when the build is negative.
  EXPECT_EQ(AppVersion::fromShortVersion("1.4.2", -1), std::nullopt);
  EXPECT_EQ(AppVersion::parse("1.4", 0), std::nullopt);
  EXPECT_EQ(AppVersion::parse("1.4.2.1", 0), std::nullopt);
  EXPECT_EQ(AppVersion::parse("1.4.2", 7), (AppVersion{1, 4, 2, 7}));

  EXPECT_EQ((AppVersion{1, 4, 2, 57}).description(), "1.4.2 (57)");
  EXPECT_EQ((AppVersion{1, 4, 2, 0}).description(), "1.4.2");

  environment::ApplicationBundle bundle;
  // The short version is required, the build is not: the empty bundle gives nothing, and adding
  // the short version alone gives build 0.
  EXPECT_EQ(AppVersion::fromBundle(bundle), std::nullopt);
  bundle.infoDictionary["CFBundleShortVersionString"] = "1.4.2";
  EXPECT_EQ(AppVersion::fromBundle(bundle), (AppVersion{1, 4, 2, 0}));
  bundle.infoDictionary["CFBundleVersion"] = "2024.10.57";
  EXPECT_EQ(AppVersion::fromBundle(bundle), (AppVersion{1, 4, 2, 57}));
}

// Builds a release entry with only the fields a case varies; whatever is not set here keeps its
// default.
AppUpdateInfo entry(std::string latest, std::int64_t build, std::string minimum = "",
                    AppUpdateSeverity severity = AppUpdateSeverity::informational) {
  AppUpdateInfo info;
  info.latestVersion = std::move(latest);
  info.latestBuild = build;
  info.minVersion = std::move(minimum);
  info.severity = severity;
  info.downloadUrl = "https://example.invalid/q.tar.gz";
  return info;
}

// Each row is one entry judged against the same running version, 1.4.2 (57). In "below minimum
// though latest" the running build is already past 1.4.2 (0), yet 1.4.2 is below 1.4.3, so the
// update is still required.
TEST(AppUpdateStateTest, EvaluatesTheMinimumBeforeTheLatestVersion) {
  const AppVersion running{1, 4, 2, 57};
  struct Case {
    const char* name;
    AppUpdateInfo info;
    Kind kind;
    // Left empty, these two are not checked. A row names a reason or a severity only where its
    // kind gives that field a meaning.
    std::optional<AppUpdateState::RequiredReason> reason = std::nullopt;
    std::optional<AppUpdateState::OptionalSeverity> severity = std::nullopt;
  } cases[] = {
      {"same build", entry("1.4.2", 57), Kind::upToDate},
      {"newer build", entry("1.4.2", 58), Kind::optional, {}, AppUpdateState::OptionalSeverity::informational},
      {"build 0", entry("1.4.2", 0), Kind::upToDate},
      {"two-piece latest", entry("1.4", 99, "", AppUpdateSeverity::forced), Kind::unknown},
      {"minimum equal", entry("1.5.0", 1, "1.4.2"), Kind::optional},
      {"below minimum though latest", entry("1.4.2", 0, "1.4.3"), Kind::required,
       AppUpdateState::RequiredReason::belowMinimum},
      {"unreadable minimum", entry("1.5.0", 1, "1.4", AppUpdateSeverity::recommended), Kind::optional, {},
       AppUpdateState::OptionalSeverity::recommended},
      {"forced", entry("1.5.0", 1, "1.0.0", AppUpdateSeverity::forced), Kind::required,
       AppUpdateState::RequiredReason::payloadForced},
      {"forced but current", entry("1.4.2", 57, "", AppUpdateSeverity::forced), Kind::upToDate},
  };
  for (const auto& c : cases) {
    auto state = AppUpdateState::evaluate(c.info, running);
    EXPECT_EQ(state.kind, c.kind) << c.name;
    // Guarded because the state holds a default reason and severity even for kinds that do not use
    // them.
    if (c.reason) {
      EXPECT_EQ(state.reason, *c.reason) << c.name;
    }
    if (c.severity) {
      EXPECT_EQ(state.severity, *c.severity) << c.name;
    }
  }
  // Either side missing is enough for unknown, however complete the other one is.
  EXPECT_EQ(AppUpdateState::evaluate(std::nullopt, running).kind, Kind::unknown);
  EXPECT_EQ(AppUpdateState::evaluate(entry("1.5.0", 1), std::nullopt).kind, Kind::unknown);
  EXPECT_EQ(AppUpdateState::evaluate(entry("1.5.0", 61), running).dismissalKey(), "1.5.0+61");
  EXPECT_EQ(AppUpdateState::evaluate(entry("1.4.2", 57), running).dismissalKey(), std::nullopt);
}

// Both ways to a required state, forced and below the minimum, give a key of the same form, and
// build 0 is still written out. Optional and unknown states share "absent", so moving between them
// does not change the key.
TEST(AppUpdateStateTest, TheBlockerAnimatesByTheRequiredReleaseOnly) {
  const AppVersion running{1, 4, 2, 57};
  EXPECT_EQ(AppUpdateState::evaluate(entry("1.5.0", 0, "1.0.0", AppUpdateSeverity::forced), running).blockerAnimationKey(),
            "required-1.5.0-0");
  EXPECT_EQ(AppUpdateState::evaluate(entry("1.4.2", 0, "1.4.3"), running).blockerAnimationKey(), "required-1.4.2-0");
  EXPECT_EQ(AppUpdateState::evaluate(entry("1.5.0", 61), running).blockerAnimationKey(), "absent");
  EXPECT_EQ(AppUpdateState::evaluate(std::nullopt, running).blockerAnimationKey(), "absent");
}

TEST(AppUpdateNoticeTest, EachVisibleStateHasItsTextsAndTheBlockerOffersToQuit) {
  // Build 0 is chosen so that the running version and the new one show their different treatment
  // of the build.
  const AppVersion running{1, 4, 2, 0};
  using Role = AppUpdateNotice::Role;
  struct Case {
    const char* name;
    AppUpdateInfo info;
    const char* title;
    const char* icon;
    const char* tint;
    AppUpdateNotice::Action primary, secondary;
    bool blocker;
  } cases[] = {
      {"below minimum", entry("1.5.0", 0, "1.4.3"), "Update required to continue", "exclamationmark.octagon.fill",
       "red", {"Download update", Role::primary}, {"Quit Quarnel", Role::destructive}, true},
      {"forced", entry("1.5.0", 0, "", AppUpdateSeverity::forced), "Update required",
       "exclamationmark.octagon.fill", "red", {"Download update", Role::primary}, {"Quit Quarnel", Role::destructive},
       true},
      {"recommended", entry("1.5.0", 0, "", AppUpdateSeverity::recommended), "Update recommended",
       "exclamationmark.bubble.fill", "orange", {"Download", Role::primary}, {"Later", Role::secondary}, false},
      {"informational", entry("1.5.0", 0), "A new version is available", "sparkles", "indigo",
       {"Download", Role::primary}, {"Later", Role::secondary}, false},
  };
  for (const auto& c : cases) {
    const auto notice = AppUpdateNotice::of(AppUpdateState::evaluate(c.info, running));
    // Asserted, not merely expected, because the lines below dereference the notice.
    ASSERT_TRUE(notice) << c.name;
    EXPECT_EQ(notice->title, c.title) << c.name;
    EXPECT_EQ(notice->iconName, c.icon) << c.name;
    EXPECT_EQ(notice->tint, c.tint) << c.name;
    EXPECT_EQ(notice->primaryAction, c.primary) << c.name;
    EXPECT_EQ(notice->secondaryAction, c.secondary) << c.name;
    EXPECT_EQ(notice->blocker, c.blocker) << c.name;
    // The running 1.4.2 with build 0 reads 1.4.2; the new one always names its build.
    EXPECT_EQ(notice->currentVersion, "1.4.2") << c.name;
    EXPECT_EQ(notice->newVersion, "1.5.0 (0)") << c.name;
  }
  // The tooltip and the halo are checked apart from the table, since only optional updates set
  // them.
  const auto recommended =
      AppUpdateNotice::of(AppUpdateState::evaluate(entry("1.5.0", 0, "", AppUpdateSeverity::recommended), running));
  EXPECT_EQ(recommended->buttonTooltip, "An update is recommended.");
  EXPECT_TRUE(recommended->urgentHalo);
  const auto informational = AppUpdateNotice::of(AppUpdateState::evaluate(entry("1.5.0", 0), running));
  EXPECT_EQ(informational->buttonTooltip, "An update is available.");
  EXPECT_FALSE(informational->urgentHalo);
  EXPECT_FALSE(AppUpdateNotice::of(AppUpdateState::evaluate(entry("1.4.2", 0), running)));  // up to date

  // Notes win over their address; an empty text leaves the link; neither, no section.
  struct Notes {
    // The first two are what the entry carries, the next two what the notice may show; at most one
    // of the shown pair is set in each row.
    std::optional<std::string> text, url;
    std::optional<std::string> shownText, shownUrl;
  } notes[] = {
      {"Faster runs", "https://127.0.0.1/notes", "Faster runs", std::nullopt},
      {"", "https://127.0.0.1/notes", std::nullopt, "https://127.0.0.1/notes"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      // Only a web page or a mail address is offered as the link.
      {std::nullopt, "http://127.0.0.1/notes", std::nullopt, "http://127.0.0.1/notes"},
      {std::nullopt, "mailto:notes@127.0.0.1", std::nullopt, "mailto:notes@127.0.0.1"},
      {std::nullopt, "file:///etc/passwd", std::nullopt, std::nullopt},
      {std::nullopt, "javascript:alert(1)", std::nullopt, std::nullopt},
      {std::nullopt, "ssh://127.0.0.1/notes", std::nullopt, std::nullopt},
      {std::nullopt, "https://127.0.0.1/has space", std::nullopt, std::nullopt},
  };
  // Each row gets a fresh informational 1.5.0 entry, newer than the running 1.4.2, so there is a
  // notice in every case and only the notes and the link differ.
  for (const auto& n : notes) {
    auto info = entry("1.5.0", 0);
    info.releaseNotes = n.text;
    info.releaseNotesUrl = n.url;
    const auto notice = AppUpdateNotice::of(AppUpdateState::evaluate(info, running));
    EXPECT_EQ(notice->releaseNotes, n.shownText);
    EXPECT_EQ(notice->releaseNotesUrl, n.shownUrl);
  }
}

// Stands in for the live source without threads or network. It holds no payload at first, so a
// refresh before set() evaluates to unknown.
class FakeConfig : public RuntimeConfigSource {
 public:
  std::optional<environment::RuntimeConfigPayload> payload;
  int fetches = 0;
  std::optional<environment::RuntimeConfigPayload> currentPayload() override { return payload; }
  void refresh(std::function<void()> done) override {
    // Counts fetches only; reading the cached payload leaves the number unchanged. The callback
    // runs before refresh() returns, so checkNow() has re-evaluated by the time it comes back.
    ++fetches;
    done();
  }
  void set(std::optional<AppUpdateInfo> info) {
    // Starts from a new payload each time, so nothing of an earlier entry remains. The coordinator
    // notices the change only at its next refresh.
    payload = environment::RuntimeConfigPayload{};
    payload->appUpdate = std::move(info);
  }
};

// Keeps each launched entry, so a test can count launches without starting anything.
class RecordingLauncher : public AppUpdateLauncher {
 public:
  std::vector<AppUpdateInfo> launched;
  void launchUpdate(const AppUpdateInfo& info) override { launched.push_back(info); }
};

// Order matters here: members are built from top to bottom and destroyed in reverse. The defaults
// need the temporary home, and the coordinator holds a reference to the executor, so it comes last
// and goes first.
class AppUpdateCoordinatorTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  testing::ManualExecutor main;
  base::UserDefaults defaults{home.root() / "defaults.json"};
  std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  // The running version is fixed at 1.4.2 (57), so a change of state in these tests comes from the
  // configuration or from a dismissal.
  AppUpdateCoordinator coordinator{main, config, launcher, [] { return AppVersion::fromShortVersion("1.4.2", 57); },
                                   std::make_shared<UserDefaultsAppUpdateDismissalStore>(defaults)};
};

TEST_F(AppUpdateCoordinatorTest, DismissingHidesOnlyThatOptionalEntry) {
  config->set(entry("1.5.0", 61));
  coordinator.start();
  // start() only posts the first refresh; until the executor runs it, the state is still unknown
  // and presentSheet() would do nothing.
  main.runDue();
  ASSERT_EQ(coordinator.visibleState().kind, Kind::optional);
  coordinator.presentSheet();
  EXPECT_TRUE(coordinator.isSheetPresented().value());
  coordinator.dismiss();
  // Read through the test's own defaults object, which shows that the key reached the shared
  // storage and not just the coordinator's flag.
  EXPECT_EQ(defaults.string(UserDefaultsAppUpdateDismissalStore::kKey), "1.5.0+61");
  EXPECT_EQ(coordinator.visibleState().kind, Kind::upToDate);
  EXPECT_FALSE(coordinator.isSheetPresented().value());

  // Only the build changes, from 61 to 62. The key becomes "1.5.0+62", which no longer matches the
  // stored one, so the next poll shows the update again.
  config->set(entry("1.5.0", 62));
  main.advance(AppUpdateCoordinator::kPollInterval);
  EXPECT_EQ(coordinator.visibleState().kind, Kind::optional);
}

TEST_F(AppUpdateCoordinatorTest, ARequiredUpdateClosesTheSheetAndIgnoresDismissal) {
  config->set(entry("1.5.0", 61));
  coordinator.start();
  coordinator.start();  // a second window
  main.runDue();
  coordinator.presentSheet();
  // Same version and build as before; the severity alone turns the open optional update into a
  // blocker.
  config->set(entry("1.5.0", 61, "", AppUpdateSeverity::forced));
  main.advance(AppUpdateCoordinator::kPollInterval);
  EXPECT_EQ(coordinator.visibleState().kind, Kind::required);
  EXPECT_FALSE(coordinator.isSheetPresented().value());

  // Both calls accept optional updates only, so neither flag may move while the update is
  // required.
  coordinator.dismiss();
  coordinator.presentSheet();
  EXPECT_FALSE(coordinator.isDismissed().value());
  EXPECT_FALSE(coordinator.isSheetPresented().value());
  // Installing does work for a required update, and it leaves the state as it was.
  coordinator.installUpdate();
  ASSERT_EQ(launcher->launched.size(), 1U);
  EXPECT_EQ(coordinator.state().value().kind, Kind::required);  // until the new version runs

  coordinator.applicationDidBecomeActive();
  // The single fetch comes from the activation. The first refresh and the poll read the cached
  // payload and add none.
  EXPECT_EQ(config->fetches, 1);
}

TEST_F(AppUpdateCoordinatorTest, PollsOnceEveryThirtySecondsWhateverTheNumberOfStarts) {
  int notices = 0;
  // The handle is kept in a variable so that the subscription lasts through the test. Subscribing
  // by itself reports nothing, as the count of 0 further down shows.
  auto subscription = coordinator.state().subscribe([&](const AppUpdateState&) { ++notices; });
  coordinator.start();
  coordinator.start();
  // This refresh finds no payload and gives unknown, which equals the initial state, so the
  // subscriber is not called.
  main.runDue();
  config->set(entry("1.5.0", 1));
  // Stops at 29 seconds, one short of the poll: the new entry is already in the configuration but
  // has not been read.
  main.advance(AppUpdateCoordinator::kPollInterval - std::chrono::seconds(1));
  EXPECT_EQ(notices, 0);
  main.advance(std::chrono::seconds(1));
  EXPECT_EQ(notices, 1);
  // Three more polls evaluate the same entry to an equal state.
  main.advance(AppUpdateCoordinator::kPollInterval * 3);
  EXPECT_EQ(notices, 1);  // an unchanged state wakes no one
}

}  // namespace
}  // namespace quarnel::shell
