/*
 * Puts the requirements gate, the local-network permission gate and the window that shows them
 * through scripted machines, probes and prompts. Machine turns plain fields into
 * RequirementProbes, and GatesTest hands those to a MinimumRequirementsManager along with seams
 * that only record what they are asked to do. Callbacks and time go through a ManualExecutor, so a
 * test has to run it until a refresh reports back, or advance its clock, before looking at the
 * outcome. Settings live in a temporary home; a new launch is played by building another manager
 * on the same defaults. The closing tests cover second-launch notices and the version text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "app/environment/quarnel_config.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/shell/permissions.hpp"
#include "app/shell/second_launch.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::shell {
namespace {

using enum RequirementStatus;

// A machine described by the files it has and what its commands answer.
struct Machine {
  // The probes read these fields through `this`, so a test can change them after a manager is
  // built and the next refresh sees the new values.
  std::set<std::string> files;
  // An empty optional means the lookup found nothing.
  std::optional<std::string> xcodeApp, adb, emulator;
  // The answer to every xcode-select call. The default, status 1 with no output, stands for a
  // machine with no developer directory selected.
  RequirementProbes::CommandResult select{1, ""};
  // The exit status of every command other than xcode-select: 0 reads as licence accepted, while
  // the 69 used below reads as licence pending.
  int firstLaunchStatus = 0;
  bool mac = true;
  std::mutex mutex;  // refreshes run on workers, several at once while polling
  // Each entry is the command and its first argument only, in the order run.
  std::vector<std::string> ran;
  Machine() = default;
  // A mutex can be neither copied nor moved, so the assignment is written out and leaves each side
  // its own. A field added to Machine must be added here too, or `machine = Machine{}` would keep
  // its old value. No lock is taken, so assign only while no refresh is running.
  Machine& operator=(Machine&& other) {
    files = other.files, xcodeApp = other.xcodeApp, adb = other.adb, emulator = other.emulator;
    select = other.select, firstLaunchStatus = other.firstLaunchStatus, ran = other.ran, mac = other.mac;
    return *this;
  }

  // The returned functions hold a pointer to this Machine, which therefore has to stay in place
  // and outlive whatever uses them.
  RequirementProbes probes() {
    RequirementProbes p;
    p.run = [this](const std::string& command, const std::vector<std::string>& arguments) {
      std::lock_guard lock(mutex);
      // front() needs at least one argument, so a command run without arguments cannot be recorded
      // here.
      ran.push_back(command + " " + arguments.front());
      if (command == "xcode-select") return select;
      return RequirementProbes::CommandResult{firstLaunchStatus, ""};
    };
    p.fileExists = [this](const std::string& path) { return files.contains(path); };
    p.applicationLocation = [this](const std::string&) { return xcodeApp; };
    p.adbPath = [this] { return adb; };
    p.emulatorPath = [this] { return emulator; };
    // Copied as a value, unlike the answers above: a test has to set `mac` before it calls
    // probes(), and a later change does not reach a manager already built.
    p.hostIsMacOS = mac;
    return p;
  }
};

// Ends in a slash so that a tool's name can be appended directly.
const std::string kClt = "/Library/Developer/CommandLineTools/usr/bin/";
const std::string kAppXcodebuild = "/Applications/Xcode.app/Contents/Developer/usr/bin/xcodebuild";

// The statuses stand in the order Xcode, command line tools, licence, adb, emulator. The licence
// can only be checked with an xcodebuild that exists as a file; without one it stays unknown
// rather than missing.
TEST(RequirementChecksTest, FindsEachToolTheWayTheMachineOffersIt) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> setUp;
    RequirementStatuses expected;
    // The xcodebuild expected to be asked about the licence, or nullptr when no such check may
    // run.
    const char* licenseRun;
  } cases[] = {
      {"nothing", [](Machine&) {}, {missing, missing, unknown, missing, missing}, nullptr},
      {"command line tools only",
       [](Machine& m) {
         // The trailing newline is what a command really prints; the selected-Xcode case adds
         // spaces around the path as well, so the output has to be trimmed before it is compared.
         m.select = {0, "/Library/Developer/CommandLineTools\n"};
         m.files = {kClt + "git", kClt + "xcodebuild"};
       },
       {missing, satisfied, satisfied, missing, missing}, "/Library/Developer/CommandLineTools/usr/bin/xcodebuild"},
      {"xcode not selected, licence pending",
       [](Machine& m) {
         // xcode-select still fails here, so Xcode is found through the application lookup alone.
         // Its own xcodebuild is in `files`, which satisfies the tools row and lets the licence
         // check run; status 69 then makes the licence missing.
         m.xcodeApp = "/Applications/Xcode.app";
         m.files = {kAppXcodebuild};
         m.firstLaunchStatus = 69;
       },
       {satisfied, satisfied, missing, missing, missing}, kAppXcodebuild.c_str()},
      {"selected xcode without its app lookup",
       [](Machine& m) { m.select = {0, "  /Applications/Xcode.app/Contents/Developer \n"}; },
       {satisfied, missing, unknown, missing, missing}, nullptr},
      {"android tools", [](Machine& m) { m.adb = "/sdk/adb", m.emulator = "/sdk/emulator"; },
       {missing, missing, unknown, satisfied, satisfied}, nullptr},
  };
  for (auto& c : cases) {
    Machine machine;
    c.setUp(machine);
    EXPECT_EQ(checkRequirements(machine.probes()), c.expected) << c.name;
    // xcode-select is always the first command in these cases, so a second entry can only be the
    // licence check. With no xcodebuild on disk the list stops at one.
    bool ranLicense = machine.ran.size() == 2;
    EXPECT_EQ(ranLicense, c.licenseRun != nullptr) << c.name;
    if (ranLicense) {
      EXPECT_EQ(machine.ran[1], std::string(c.licenseRun) + " -checkFirstLaunchStatus") << c.name;
    }
  }
}

// The first three statuses count only while iOS is chosen and the last two only while Android is.
// An unknown status on a platform left out does no harm: the first set passes for iOS alone
// although its emulator is unknown.
TEST(RequirementChecksTest, CountsOnlyTheChosenPlatforms) {
  RequirementStatuses ios{satisfied, satisfied, satisfied, missing, unknown};
  EXPECT_FALSE(allSatisfied(ios, true, true));
  EXPECT_TRUE(allSatisfied(ios, true, false));
  RequirementStatuses android{missing, unknown, unknown, satisfied, satisfied};
  EXPECT_TRUE(allSatisfied(android, false, true));
  EXPECT_FALSE(allSatisfied(android, true, true));
}

// Managers are locals of the test bodies, so they are destroyed before these members, which their
// probes and seams point into.
class GatesTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  testing::ManualExecutor main;
  base::UserDefaults defaults{home.root() / "defaults.json"};
  Machine machine;
  // Each event's name with its properties, in the order sent.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> events;
  std::vector<std::string> copied, opened;

  // Each call plays one launch: the manager starts from whatever `defaults` holds at that moment
  // and from the host kind `machine` has then.
  std::unique_ptr<MinimumRequirementsManager> makeRequirements() {
    DesktopSeams seams;
    seams.copyText = [this](const std::string& text) { copied.push_back(text); };
    seams.openUrl = [this](const std::string& url) { opened.push_back(url); };
    seams.track = [this](const std::string& event, const auto& properties) { events.emplace_back(event, properties); };
    return std::make_unique<MinimumRequirementsManager>(main, defaults, machine.probes(), seams);
  }
  // Starts a refresh and runs the executor until its callback arrives. Tests assert the result,
  // since statuses read after a refresh that did not finish would be the old ones.
  bool refreshed(MinimumRequirementsManager& manager) {
    bool done = false;
    manager.refresh([&] { done = true; });
    return main.runUntil([&] { return done; });
  }
};

// The gate's finding, for a program without a window: what is missing, where it was looked for
// and what provides it; nothing while the gate passes or a check it waits on has not answered.
TEST(RequirementChecksTest, TheFindingNamesEachMissingToolWhereItWasLookedForAndWhatProvidesIt) {
  // The adb paths come first, then the emulator's. The finding lists them in this order, joined by
  // commas.
  const ToolSearchPlaces places{{"/sdk/platform-tools/adb", "/usr/bin/adb"}, {"/sdk/emulator/emulator"}};
  const RequirementStatuses androidOnly{missing, missing, missing, satisfied, satisfied};
  EXPECT_EQ(requirementsFinding(androidOnly, false, true, false, places), std::nullopt);
  // The emulator is already known to be missing, yet one unknown answer on a chosen platform holds
  // back the whole finding.
  EXPECT_EQ(requirementsFinding({missing, missing, missing, unknown, missing}, false, true, false, places), std::nullopt);
  const std::string opening =
      "Quarnel's minimum-requirements gate has not passed on this machine, so no project can open for the run.";
  EXPECT_EQ(requirementsFinding({missing, missing, missing, missing, satisfied}, false, true, false, places),
            opening + " adb (the Android Debug Bridge) was not found; it was looked for at /sdk/platform-tools/adb, "
                      "/usr/bin/adb. Debian's package adb provides it (sudo apt install adb), as do the Android SDK's "
                      "Platform-Tools (platform-tools/adb of the SDK in ~/Android/Sdk).");
  EXPECT_EQ(requirementsFinding({missing, missing, missing, satisfied, missing}, false, true, false, places),
            opening + " The Android emulator was not found; it was looked for at /sdk/emulator/emulator. The Android "
                      "SDK's Emulator package provides it: Android Studio's SDK Manager installs it as "
                      "emulator/emulator of the SDK in ~/Android/Sdk.");
  // Both Android tools are satisfied here, so the iOS sentence stands alone after the opening.
  EXPECT_EQ(requirementsFinding(androidOnly, true, true, false, places),
            opening + " iOS is chosen, but Xcode's tools run only on macOS; turn iOS off in the requirements gate.");
}

TEST_F(GatesTest, PlatformChoiceKeepsOnePlatformAndSurvivesLaunches) {
  // Both platforms off is a state the manager does not accept. On a macOS host it turns both back
  // on and writes that to the settings, as the stored iOS value shows.
  defaults.setBoolean(MinimumRequirementsManager::kIOSEnabledKey, false);
  defaults.setBoolean(MinimumRequirementsManager::kAndroidEnabledKey, false);
  auto manager = makeRequirements();
  EXPECT_TRUE(manager->iosEnabled().value());
  EXPECT_TRUE(manager->androidEnabled().value());
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kIOSEnabledKey), true);

  // Turning off the last platform is never published, so the gate never counts as passed.
  std::vector<bool> seen;
  // Both subscriptions write to one list, so an empty list at the end proves that neither fired:
  // not on subscribing, and not for the refused change.
  auto subscription = manager->allSatisfied().subscribe([&](bool satisfied) { seen.push_back(satisfied); });
  auto iosOff = manager->iosEnabled().subscribe([&](bool on) { seen.push_back(!on); });
  // Order matters: Android goes off first and is stored as off, which makes iOS the last platform,
  // so the second call is refused and the stored iOS value stays true.
  manager->setAndroidEnabled(false);
  manager->setIOSEnabled(false);
  EXPECT_EQ(seen, std::vector<bool>{});
  EXPECT_TRUE(manager->iosEnabled().value());
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kIOSEnabledKey), true);
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kAndroidEnabledKey), false);
}

TEST_F(GatesTest, OnLinuxIOSStartsOffAndTheXcodeRowsAreKnownMissing) {
  // Has to come before makeRequirements(), which copies the host kind into the probes.
  machine.mac = false;
  machine.adb = "/usr/bin/adb";
  machine.emulator = "/home/u/Android/Sdk/emulator/emulator";
  // Xcode on the machine's own answers changes nothing: it cannot exist on this host.
  machine.select = {0, "/Applications/Xcode.app/Contents/Developer"};
  machine.xcodeApp = "/Applications/Xcode.app";
  auto manager = makeRequirements();
  EXPECT_FALSE(manager->iosEnabled().value());
  EXPECT_TRUE(manager->androidEnabled().value());
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kIOSEnabledKey), false);
  ASSERT_TRUE(refreshed(*manager));
  // The licence row is missing here, not unknown as on a Mac without Xcode, because nothing could
  // ever answer it on this host.
  EXPECT_EQ(manager->statuses().value(), (RequirementStatuses{missing, missing, missing, satisfied, satisfied}));
  // Not even xcode-select was run.
  EXPECT_TRUE(machine.ran.empty());
  // Only Android is chosen, so the three missing rows do not hold the gate.
  EXPECT_TRUE(manager->allSatisfied().value());

  // Switched on by hand the gate holds; the macOS actions do nothing and send nothing, and the
  // adb command is the distribution's package.
  manager->setIOSEnabled(true);
  EXPECT_FALSE(manager->allSatisfied().value());
  manager->openXcodeInAppStore();
  manager->installCommandLineTools();
  manager->copyLicenseCommand();
  EXPECT_FALSE(manager->isInstallingCommandLineTools().value());
  EXPECT_TRUE(opened.empty());
  manager->copyAdbInstallCommand();
  EXPECT_EQ(copied, std::vector<std::string>{"sudo apt install adb"});
  // The one event belongs to the adb command; the three macOS actions before it sent none.
  EXPECT_EQ(events.size(), 1u);

  // Both platforms stored off come back as Android alone.
  manager.reset();
  defaults.setBoolean(MinimumRequirementsManager::kIOSEnabledKey, false);
  defaults.setBoolean(MinimumRequirementsManager::kAndroidEnabledKey, false);
  auto next = makeRequirements();
  EXPECT_FALSE(next->iosEnabled().value());
  EXPECT_TRUE(next->androidEnabled().value());
}

// A first launch stores its platform choice while it starts, before anything refreshes; a
// refresh that finds something missing writes nothing more.
TEST_F(GatesTest, AFirstLaunchStoresItsDefaultsAtOnce) {
  machine.mac = false;
  auto manager = makeRequirements();
  EXPECT_FALSE(manager->iosEnabled().value());
  EXPECT_TRUE(manager->androidEnabled().value());
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kIOSEnabledKey), false);
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kAndroidEnabledKey), true);
  // Building a manager starts no refresh and runs no command; the stored defaults come from
  // construction alone.
  EXPECT_EQ(manager->refreshesStarted(), 0U);
  EXPECT_TRUE(machine.ran.empty());
  ASSERT_TRUE(refreshed(*manager));
  EXPECT_FALSE(manager->allSatisfied().value());
  // The key is absent, not stored as false.
  EXPECT_FALSE(defaults.boolean(MinimumRequirementsManager::kLastAllSatisfiedKey).has_value());
}

TEST_F(GatesTest, DeselectingIOSWithAndroidToolsPassesAndIsRememberedForTheNextLaunch) {
  machine.adb = "/sdk/adb";
  machine.emulator = "/sdk/emulator";
  auto manager = makeRequirements();
  EXPECT_FALSE(manager->allSatisfied().value());  // unknown until the first refresh
  ASSERT_TRUE(refreshed(*manager));
  EXPECT_FALSE(manager->allSatisfied().value());
  // An absent key and a stored false are both accepted here.
  EXPECT_FALSE(defaults.boolean(MinimumRequirementsManager::kLastAllSatisfiedKey).value_or(false));
  // A refresh that finds what is remembered leaves the settings file as it is (each write
  // replaces the file, so a new one would be another inode).
  struct stat before {};
  ASSERT_EQ(::stat((home.root() / "defaults.json").c_str(), &before), 0);
  ASSERT_TRUE(refreshed(*manager));
  struct stat after {};
  ASSERT_EQ(::stat((home.root() / "defaults.json").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The gate passes at once, from the statuses of the last refresh. The refresh after it is there
  // so that the result is known to be in the settings.
  manager->setIOSEnabled(false);
  EXPECT_TRUE(manager->allSatisfied().value());
  ASSERT_TRUE(refreshed(*manager));
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kLastAllSatisfiedKey), true);

  // The next launch passes the gate before any refresh, even on a machine without tools.
  manager.reset();
  // Assigned in place because the next manager's probes point at this same object. It also makes
  // the host a Mac again, but iOS stays off since that choice is stored.
  machine = Machine{};
  auto next = makeRequirements();
  EXPECT_TRUE(next->allSatisfied().value());
  // The remembered pass lasts only until real answers arrive: with adb and the emulator gone, the
  // gate closes again.
  ASSERT_TRUE(refreshed(*next));
  EXPECT_FALSE(next->allSatisfied().value());
}

TEST_F(GatesTest, PollsEveryOneAndAHalfSecondsWithOneTimer) {
  auto manager = makeRequirements();
  manager->startPolling();
  // A second start while polling does nothing. Were it to refresh or add a timer, the counts of 1
  // now and 2 after one interval would be higher.
  manager->startPolling();
  EXPECT_EQ(manager->refreshesStarted(), 1U);
  main.advance(MinimumRequirementsManager::kPollInterval);
  EXPECT_EQ(manager->refreshesStarted(), 2U);
  manager->stopPolling();
  manager->stopPolling();
  main.advance(MinimumRequirementsManager::kPollInterval * 4);
  EXPECT_EQ(manager->refreshesStarted(), 2U);
  // Starting again refreshes at once, which makes 3, and the interval after it makes 4. Refreshes
  // are counted as they start, so their workers need not have finished.
  manager->startPolling();
  main.advance(MinimumRequirementsManager::kPollInterval);
  EXPECT_EQ(manager->refreshesStarted(), 4U);
}

TEST_F(GatesTest, FixActionsReportThenActThroughTheSeams) {
  auto manager = makeRequirements();
  manager->copyAdbInstallCommand();
  manager->copyLicenseCommand();
  manager->openAndroidStudioDownload();
  // The host is a Mac by default, so adb comes from Homebrew here, where the Linux test gets the
  // apt command.
  EXPECT_EQ(copied, (std::vector<std::string>{"brew install --cask android-platform-tools", "sudo xcodebuild -license"}));
  ASSERT_EQ(opened.size(), 1U);
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0].first, "min_requirement_action_taken");
  EXPECT_EQ(events[0].second, (std::vector<std::pair<std::string, std::string>>{{"tool", "adb"}, {"action", "copy_command"}}));

  // The fourth event. The flag is already set when the call returns, which is what makes the
  // repeated call a no-op.
  manager->installCommandLineTools();
  manager->installCommandLineTools();  // in progress: nothing, no event
  EXPECT_EQ(events.size(), 4U);
  EXPECT_TRUE(manager->isInstallingCommandLineTools().value());
  // The installer's run, one refresh, then two seconds.
  ASSERT_TRUE(main.runUntil([&] { return manager->statuses().value().xcode == missing; }));
  main.advance(std::chrono::milliseconds(1999));
  EXPECT_TRUE(manager->isInstallingCommandLineTools().value());
  main.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(manager->isInstallingCommandLineTools().value());
}

// Hands the manager's callback to the test through a slot the test owns. Calling the slot plays
// the network's answer, and an empty slot means no probe is running. Probes made by one test share
// the slot, so an old probe has to be cancelled before the next one starts, or its cancel would
// wipe the newer callback.
class ScriptedProbe final : public LocalNetworkProbe {
 public:
  explicit ScriptedProbe(std::function<void(ProbeState, bool)>* slot) : slot_(slot) {}
  void start(std::function<void(ProbeState, bool)> report) override { *slot_ = std::move(report); }
  void cancel() override { *slot_ = nullptr; }

 private:
  std::function<void(ProbeState, bool)>* slot_;
};

// The manager owns the prompt, so the count and the call log live in the test and are reached by
// pointer; they have to outlive the manager. The log is optional, the count is not.
class CountingPrompt final : public LocalNetworkPrompt {
 public:
  int* resets;
  std::vector<std::string>* calls = nullptr;
  explicit CountingPrompt(int* r, std::vector<std::string>* c = nullptr) : resets(r), calls(c) {}
  void provoke() override { note("provoke"); }
  void reset() override {
    ++*resets;
    note("reset");
  }
  void openPrivacySettings() override { note("settings"); }

 private:
  void note(const char* call) {
    if (calls) calls->push_back(call);
  }
};

// A request resets a refusal first, then prompts and opens the settings like any other and
// probes again at once; the poll probes at once too.
TEST_F(GatesTest, ARequestWhileRefusedResetsThenPromptsAndOpensTheSettings) {
  // Declared before the manager and so destroyed after it, since probes write to this slot when
  // cancelled.
  std::function<void(ProbeState, bool)> report;
  int resets = 0, probes = 0;
  std::vector<std::string> calls;
  PermissionsManager permissions(
      main, defaults, [&] { ++probes; return std::make_unique<ScriptedProbe>(&report); },
      std::make_unique<CountingPrompt>(&resets, &calls));
  // Callable straight away because the manager starts its first probe while it is being built;
  // that is probe 1 of the counts below.
  report(ProbeState::failedPolicyDenied, false);
  EXPECT_TRUE(permissions.localNetworkPolicyDenied().value());
  EXPECT_FALSE(report);  // the failed probe is gone
  permissions.startPolling();
  EXPECT_EQ(probes, 2);
  // Stopping the poll also cancels the probe it had started, which empties the slot.
  permissions.stopPolling();
  EXPECT_FALSE(report);

  permissions.requestLocalNetworkPermission();
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "provoke", "settings"}));
  // The reset clears the refusal but grants nothing; only a new probe's answer can do that, and
  // probe 3 is already waiting for it.
  EXPECT_FALSE(permissions.localNetworkPolicyDenied().value());
  EXPECT_FALSE(permissions.localNetworkGranted().value());
  EXPECT_EQ(probes, 3);
  EXPECT_TRUE(report);

  calls.clear();
  permissions.requestLocalNetworkPermission();  // not refused: no reset, the same prompt and settings
  EXPECT_EQ(calls, (std::vector<std::string>{"provoke", "settings"}));
}

TEST_F(GatesTest, PermissionFollowsTheProbeAndTheMainWindowFollowsBothGates) {
  std::function<void(ProbeState, bool)> report;
  int resets = 0;
  int probes = 0;
  auto requirements = makeRequirements();
  std::vector<std::string> requested;
  PermissionsManager permissions(
      main, defaults, [&] { ++probes; return std::make_unique<ScriptedProbe>(&report); },
      std::make_unique<CountingPrompt>(&resets),
      [&](const std::string& event, const std::vector<std::pair<std::string, std::string>>& properties) {
        requested.push_back(event);
        for (const auto& [key, value] : properties) requested.push_back(key + "=" + value);
      });
  ASSERT_TRUE(report);
  std::vector<std::string> sent;
  MainWindowRoot root(*requirements, permissions, defaults,
                      {.track = [&](const std::string& event) { sent.push_back(event); }, .openNewInstance = {}});
  // No refresh has run and nothing is granted, so both gates are closed; the requirements gate is
  // the one in front.
  EXPECT_EQ(root.content().value(), MainWindowContent::requirementsGate);

  // Granted while the requirements are still missing: the requirements gate stays in front.
  report(ProbeState::ready, false);
  // The grant is given its delay on the executor's clock before it is checked.
  main.advance(PermissionsManager::kGrantDelay);
  EXPECT_TRUE(permissions.localNetworkGranted().value());
  EXPECT_EQ(defaults.boolean(PermissionsManager::kLastGrantedKey), true);
  EXPECT_EQ(root.content().value(), MainWindowContent::requirementsGate);
  EXPECT_EQ(sent, std::vector<std::string>{"permissions_granted"});

  // The policy refuses: the permission gate shows, and its button resets.
  machine.adb = "/sdk/adb";
  machine.emulator = "/sdk/emulator";
  requirements->setIOSEnabled(false);
  ASSERT_TRUE(refreshed(*requirements));
  EXPECT_EQ(root.content().value(), MainWindowContent::projects);
  // The first probe is still listening after its grant, so the same slot can take the permission
  // back, and the window follows without any delay.
  report(ProbeState::waitingPolicyDenied, false);
  EXPECT_FALSE(permissions.localNetworkGranted().value());
  EXPECT_EQ(root.content().value(), MainWindowContent::permissionsGate);
  permissions.requestLocalNetworkPermission();
  EXPECT_EQ(requested, (std::vector<std::string>{"permission_requested", "permission=local_network"}));
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(permissions.localNetworkPolicyDenied().value());
  main.advance(PermissionsManager::kReprobeDelay);
  // One probe from construction and one since the request: waiting out the delay adds no third.
  EXPECT_EQ(probes, 2);
  // This time the window returns to the projects with no clock advance in between.
  report(ProbeState::ready, true);
  EXPECT_EQ(root.content().value(), MainWindowContent::projects);
  // Each milestone once per user.
  EXPECT_EQ(sent, (std::vector<std::string>{"permissions_granted", "min_requirements_satisfied"}));
}

// Linux asks no permission for local-network traffic: a first launch goes from the
// requirements gate straight to the projects, with the permission gate never in between and
// nothing polled or prompted.
TEST_F(GatesTest, OnLinuxAFirstLaunchNeverShowsThePermissionGate) {
  // Steers the requirements only. The permissions come from systemPermissionsManager, which is
  // given no Machine, probe or prompt.
  machine.mac = false;
  machine.adb = "/usr/bin/adb";
  machine.emulator = "/home/u/Android/Sdk/emulator/emulator";
  auto requirements = makeRequirements();
  auto permissions = systemPermissionsManager(main, defaults);
  MainWindowRoot root(*requirements, *permissions, defaults, {.track = [](const std::string&) {}, .openNewInstance = {}});
  // Seeded with the current content so that the starting screen is checked too. The subscription
  // adds every later one, so a permission gate shown only for a moment would still be found.
  std::vector<MainWindowContent> shown{root.content().value()};
  auto subscription = root.content().subscribe([&](MainWindowContent content) { shown.push_back(content); });

  ASSERT_TRUE(refreshed(*requirements));
  permissions->startPolling();
  permissions->requestLocalNetworkPermission();
  // Gives any timer or delayed answer left by the two calls above time to show itself.
  main.advance(std::chrono::seconds(5));

  EXPECT_EQ(root.content().value(), MainWindowContent::projects);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), MainWindowContent::permissionsGate), 0);
  EXPECT_FALSE(permissions->polling());
  EXPECT_FALSE(permissions->localNetworkPolicyDenied().value());
}

// A notice is answered when it names this application or names none, and when this instance's
// number is below all the others: 40 against 41 and 90 answers, 41 against 40 and 90 does not.
TEST(SecondLaunchTest, OnlyTheSmallestInstanceAnswersNoticesAboutThisApplication) {
  struct Case {
    const char* name;
    std::optional<std::string> object;
    std::int32_t own;
    std::vector<std::int32_t> others;
    bool answers;
  } cases[] = {
      {"alone", "app.quarnel", 40, {}, true},
      {"smallest of three", "app.quarnel", 40, {41, 90}, true},
      {"not the smallest", "app.quarnel", 41, {40, 90}, false},
      {"another application", "com.other.app", 40, {}, false},
      {"no object", std::nullopt, 40, {77}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answersSecondLaunch(c.object, "app.quarnel", c.own, c.others), c.answers) << c.name;
  }
  // The notice names app.quarnel while the own identifier is empty, so even a lone instance stays
  // silent.
  EXPECT_FALSE(answersSecondLaunch("app.quarnel", "", 40, {}));
}

TEST(MainWindowTest, VersionTextReadsTheBundle) {
  environment::ApplicationBundle bundle;
  // With no bundle entries, both parts fall back to a question mark.
  EXPECT_EQ(versionInfoText(bundle), "Quarnel ? (build ?)");
  // The build number is the last dotted part of CFBundleVersion, so 2.0.113 gives 113, while the
  // short version is shown whole.
  bundle.infoDictionary = {{"CFBundleShortVersionString", "1.4.2"}, {"CFBundleVersion", "2.0.113"}};
  EXPECT_EQ(versionInfoText(bundle), "Quarnel 1.4.2 (build 113)");
  // Text that is no number gives build 0; the question mark is kept for a missing entry.
  bundle.infoDictionary["CFBundleVersion"] = "abc";
  EXPECT_EQ(versionInfoText(bundle), "Quarnel 1.4.2 (build 0)");
}

}  // namespace
}  // namespace quarnel::shell
