#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/inference/local/local_support_settings_card.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "base/files.hpp"
#include "base/sha256.hpp"
#include "testing/manual_executor.hpp"
#include "testing/ollama/ollama_standin.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
using testing::OllamaStandIn;
namespace fs = std::filesystem;

struct FixedMac final : HardwareFacts {
  FixedMac(bool arm, std::string brand, double gib) : arm_(arm), brand_(std::move(brand)), bytes_(gib * (1ULL << 30)) {}
  bool isAppleSilicon() const override { return arm_; }
  std::string chipBrand() const override { return brand_; }
  std::uint64_t physicalMemoryBytes() const override { return static_cast<std::uint64_t>(bytes_); }
  bool arm_;
  std::string brand_;
  double bytes_;
};

TEST(LocalSupportCapability, JudgesTheChipAndMemoryInOrder) {
  struct Case {
    FixedMac mac;
    std::int64_t required;
    std::optional<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {{false, "Apple M3 Max", 128}, 24, "Local Support requires an Apple silicon Mac."},
           {{true, "Apple M2", 64}, 24,
            "Local Support needs a Pro, Max, or Ultra chip \xE2\x80\x94 Apple M2 isn't supported for on-device inference."},
           {{true, "Apple M4 Ultra", 64}, 24,
            "Local Support needs a Pro, Max, or Ultra chip \xE2\x80\x94 Apple M4 Ultra isn't supported for on-device inference."},
           {{true, "", 64}, 24,
            "Local Support needs a Pro, Max, or Ultra chip \xE2\x80\x94 this Mac's chip isn't supported for on-device inference."},
           {{true, "Apple M3 Pro", 24}, 24, std::nullopt},
           {{true, "Apple M3 Pro", 23}, 24, "Local Support requires at least 24 GB of memory (this Mac has 23 GB)."},
           {{true, "Apple M1 Max", 15.5}, 16, std::nullopt},
           {{true, "Apple M1 Max", 15.4}, 16, "Local Support requires at least 16 GB of memory (this Mac has 15 GB)."}}) {
    SCOPED_TRACE(c.mac.brand_ + " " + std::to_string(c.mac.bytes_));
    EXPECT_EQ(LocalSupportCapability::detect(c.required, c.mac).ineligibilityReason(), c.want);
  }
  FixedMac mac{true, "Apple M3 Pro", 32};
  EXPECT_NE(LocalSupportCapability::detect(24, mac), LocalSupportCapability::detect(32, mac));
}

TEST(LocalSupportCapability, ThisMachineAnswersForAMachineThatDoesNotQualify) {
  auto capability = LocalSupportCapability::detect(24, *makeSystemHardwareFacts());
  EXPECT_GT(capability.physicalMemoryGB, 0);
  if (!capability.isAppleSilicon) {
    EXPECT_EQ(capability.ineligibilityReason(), "Local Support requires an Apple silicon Mac.");
  }
}

// The runtime archive as its maker ships it: bin/ollama (here: the stand-in's `serve`).
std::string runtimeArchive(const fs::path& folder, const fs::path& lifeline, const std::string& extraEntry = "") {
  auto contents = folder / "contents";
  fs::create_directories(contents / "bin");
  base::writeFileAtomically(contents / "bin" / "ollama", std::string("#!/bin/sh\nexec '") + QUARNEL_OLLAMA_STANDIN_PROGRAM +
                                                             "' \"$@\" --while-exists '" + lifeline.string() + "'\n");
  fs::permissions(contents / "bin" / "ollama", fs::perms::owner_all);
  auto archive = folder / "runtime.tgz";
  std::string command = "tar -czf '" + archive.string() + "' -C '" + contents.string() + "' bin" + extraEntry;
  EXPECT_EQ(std::system(command.c_str()), 0);
  return *base::readFile(archive);
}

struct SetupWorld {
  test::InferenceFixture world;
  fs::path root = world.home.root();
  // The started runtime serves while this file exists, so it ends with the temporary home.
  fs::path lifeline = root / "runtime-lifeline";
  int port = testing::freeLoopbackPort();
  std::string archive;
  std::shared_ptr<base::SystemClock> clock = std::make_shared<base::SystemClock>();
  std::shared_ptr<OllamaInferenceEngine> engine;
  std::shared_ptr<ClaudeSubscriptionEngine> claude;
  std::shared_ptr<LocalModelRegistry> registry;
  std::shared_ptr<testing::ManualExecutor> main = std::make_shared<testing::ManualExecutor>();

  explicit SetupWorld(std::string extraEntry = "") {
    base::writeFileAtomically(lifeline, "serve");
    archive = runtimeArchive(root / "maker", lifeline, extraEntry);
    world.stand.backend().setResponse("GET /download/ollama-linux.tgz", {200, archive, "application/gzip", {}, {}});
    world.stand.backend().setLocalModelsManifest(
        "1.0.0",
        R"({"pack":"1.0.0","models":[{"model":"vision-small","displayName":"Vision Small","ollamaModel":"qwen:7b",)"
        R"("approxSizeBytes":4000,"minRamGB":16}],"minRamGB":16})");
    OllamaRuntimeSettings settings;
    settings.base = "http://127.0.0.1:" + std::to_string(port) + "/";
    settings.downloadURL = world.stand.origin() + "/download/ollama-linux.tgz";
    settings.downloadSha256 = base::sha256Hex(archive);
    settings.systemInstallFolder = root / "not-a-folder" / "opt";  // cannot be written: the user's folder serves
    base::writeFileAtomically(root / "not-a-folder", "a file");
    settings.userInstallFolder = root / "user-opt";
    engine = std::make_shared<OllamaInferenceEngine>(world.transport, clock, settings);
    ClaudeEngineSettings claudeSettings;
    claudeSettings.workDirectory = root / "claude-workdir";
    claudeSettings.loginShell = "/bin/false";
    claude = std::make_shared<ClaudeSubscriptionEngine>(clock, claudeSettings);
    registry = std::make_shared<LocalModelRegistry>(LocalModelRegistry::Dependencies{engine, claude, world.transport, world.idTokenReader()});
  }

  std::shared_ptr<LocalSupportManager> manager(std::shared_ptr<HardwareFacts> mac) {
    return std::make_shared<LocalSupportManager>(LocalSupportManager::Dependencies{engine, claude, registry, mac, main});
  }
};

auto qualifyingMac() { return std::make_shared<FixedMac>(true, "Apple M3 Max", 64); }

TEST(OllamaRuntime, InstallsACheckedArchiveAndRefusesOthers) {
  SetupWorld w;
  EXPECT_FALSE(w.engine->isInstalled());
  w.engine->installRuntime();
  ASSERT_EQ(w.engine->installedAppURL(), w.root / "user-opt" / "Ollama.app");
  EXPECT_TRUE(fs::exists(w.root / "user-opt" / "Ollama.app" / "bin" / "ollama"));

  struct Case {
    const char* name;
    std::function<void(OllamaRuntimeSettings&)> change;
    std::string want;
  };
  auto settings = w.engine->settings();
  for (const auto& c : std::vector<Case>{
           {"no pin", [](auto& s) { s.downloadSha256.clear(); },
            "no SHA-256 is pinned for the runtime download, so it cannot be checked"},
           {"a wrong pin", [](auto& s) { s.downloadSha256 = std::string(64, 'a'); },
            "the runtime download does not match its pinned SHA-256"},
           {"a refused download", [&](auto& s) { s.downloadURL = w.world.stand.origin() + "/download/missing.tgz"; },
            "download HTTP 404"},
           {"a failing unpacker", [](auto& s) { s.archiveTool = "/bin/false"; }, "/bin/false exited 1"}}) {
    SCOPED_TRACE(c.name);
    auto changed = settings;
    changed.userInstallFolder = w.root / c.name;
    c.change(changed);
    OllamaInferenceEngine engine(w.world.transport, w.clock, changed);
    try {
      engine.installRuntime();
      ADD_FAILURE() << "installed";
    } catch (const LocalEngineError& error) {
      EXPECT_EQ(error.payload(), c.want);
    }
    EXPECT_FALSE(engine.isInstalled());
  }
}

TEST(OllamaRuntime, AnArchiveWithAnEntryLeavingItsFolderIsNotUnpacked) {
  SetupWorld w(" --transform=s,^bin/ollama,../escaped, --show-transformed-names");
  try {
    w.engine->installRuntime();
    ADD_FAILURE() << "installed";
  } catch (const LocalEngineError& error) {
    EXPECT_TRUE(error.payload().starts_with("the runtime archive holds an unsafe entry: ")) << error.payload();
  }
  EXPECT_FALSE(fs::exists(w.root / "user-opt" / "escaped"));
  EXPECT_FALSE(w.engine->isInstalled());
}

TEST(OllamaRuntime, StartingWithoutAnInstallFailsAndAReadyWaitReturnsAtOnceWithoutTime) {
  SetupWorld w;
  try {
    w.engine->launchRuntime();
    ADD_FAILURE();
  } catch (const LocalEngineError& error) {
    EXPECT_EQ(error.payload(), "Ollama is not installed");
  }
  EXPECT_FALSE(w.engine->waitUntilReady(std::chrono::seconds(0)));
}

std::vector<LocalSupportState> collect(SetupWorld& w, LocalSupportManager& manager) {
  std::vector<LocalSupportState> seen;
  auto subscription = manager.state().subscribe([&](const LocalSupportState& state) { seen.push_back(state); });
  manager.waitUntilIdle();
  w.main->runDue();
  return seen;
}

TEST(LocalSupportManager, FirstLaunchWithNothingStoredDoesNothing) {
  SetupWorld w;
  auto manager = w.manager(qualifyingMac());
  manager->resumeOnLaunch();
  auto seen = collect(w, *manager);
  EXPECT_TRUE(seen.empty());
  auto state = manager->snapshot();
  EXPECT_FALSE(state.isEnabled || state.isOllamaEnabled || state.isClaudeEnabled);
  EXPECT_EQ(state.setupStage, LocalSetupStage::of(LocalSetupStage::Kind::idle));
  EXPECT_EQ(state.claudeStatus.kind, ClaudeEngineStatus::Kind::unknown);
}

TEST(LocalSupportManager, AnIneligibleMacTurnsTheStoredSwitchesOff) {
  SetupWorld w;
  w.world.enableLocalEngines(true, false);
  auto manager = w.manager(std::make_shared<FixedMac>(false, "", 8));
  auto state = manager->snapshot();
  EXPECT_FALSE(state.isOllamaEnabled);
  EXPECT_FALSE(state.isEnabled);
  EXPECT_EQ(state.lastError, "Local Support requires an Apple silicon Mac.");
  EXPECT_FALSE(base::UserDefaults::standard().boolean(kLocalSupportEnabledKey).value_or(true));
  auto card = LocalSupportCard::from(manager->state().value());
  EXPECT_FALSE(card.headerBadge);
  EXPECT_EQ(card.warning, "Local Support requires an Apple silicon Mac.");

  manager->setEnabled(true);  // no Claude Code either
  manager->waitUntilIdle();
  EXPECT_FALSE(manager->snapshot().isEnabled);
  EXPECT_EQ(manager->snapshot().lastError, "Local Support requires an Apple silicon Mac.");
}

// The whole on-device setup against the stand-ins: the runtime is downloaded, checked and
// unpacked, started detached, and the manifest's model pulled, with the card's texts at
// every stage.
TEST(LocalSupportManager, TheSetupWalksEveryStageToReady) {
  SetupWorld w;
  auto manager = w.manager(qualifyingMac());
  manager->setEnabled(true);
  auto seen = collect(w, *manager);

  std::vector<std::string> texts;
  for (const auto& state : seen) {
    auto card = LocalSupportCard::from(state);
    if (!card.onDeviceStatus) continue;
    std::string text = card.onDeviceStatus->text;
    if (card.onDeviceStatus->kind == OnDeviceStatusModel::Kind::models) text = card.onDeviceStatus->models.at(0).statusText;
    if (texts.empty() || texts.back() != text) texts.push_back(text);
  }
  // The switch goes on (no manifest known yet) just before the setup starts checking.
  EXPECT_EQ(texts, (std::vector<std::string>{"No on-device models are required yet. This engine stays on and engages "
                                             "automatically when one becomes available.",
                                             "Checking for Ollama\xE2\x80\xA6", "Installing Ollama\xE2\x80\xA6 (one-time)",
                                             "Starting Ollama\xE2\x80\xA6", "Downloading Vision Small\xE2\x80\xA6",
                                             "Ready"}));
  auto final = manager->state().value();
  EXPECT_EQ(final.setupStage, LocalSetupStage::of(LocalSetupStage::Kind::ready));
  EXPECT_EQ(final.readyModels, (std::set<std::string>{"vision-small"}));
  EXPECT_TRUE(final.isEnabled && final.isOllamaEnabled);
  EXPECT_FALSE(final.isClaudeEnabled);  // no Claude Code here
  auto card = LocalSupportCard::from(final);
  EXPECT_EQ(card.headerBadge, (StatusBadgeModel{"Ready", CardColour::green}));
  EXPECT_TRUE(w.engine->isAvailable());

  // Ready with every model: a refresh keeps it so, and a resume downloads nothing.
  manager->refreshStatus();
  manager->resumeOnLaunch();
  manager->waitUntilIdle();
  EXPECT_EQ(manager->snapshot().setupStage, LocalSetupStage::of(LocalSetupStage::Kind::ready));
}

TEST(LocalSupportManager, RunnerFailuresPauseClaudeUntilARecheck) {
  SetupWorld w;
  auto tools = w.root / "tools";
  fs::create_directories(tools);
  fs::create_symlink(QUARNEL_CLAUDE_STANDIN_PROGRAM, tools / "claude");
  auto ok = json{{"type", "result"}, {"is_error", false}, {"structured_output", {{"ok", true}}}}.dump();
  base::writeFileAtomically(tools / "claude-script.json",
                            json{{"steps", {json{{"stdout", ok}}, json{{"exit", 9}}, json{{"exit", 9}}, json{{"exit", 9}},
                                            json{{"stdout", ok}}}}}
                                .dump());
  base::UserDefaults::standard().setString(kClaudeBinaryPathKey, (tools / "claude").string());
  auto manager = w.manager(std::make_shared<FixedMac>(false, "", 8));
  manager->setClaudeEnabled(true);
  manager->waitUntilIdle();
  EXPECT_EQ(manager->snapshot().claudeStatus.kind, ClaudeEngineStatus::Kind::ready);
  LocalRunInput input{"s", "u", std::nullopt, "claude-sonnet-4-5", 0, 1, std::nullopt, nullptr};
  for (int i = 0; i < 3; ++i) EXPECT_THROW(w.claude->run(input), LocalEngineError);

  manager->setEnabled(true);
  manager->refreshStatus();
  manager->waitUntilIdle();
  w.main->runDue();
  auto card = LocalSupportCard::from(manager->state().value());
  ASSERT_TRUE(card.claudeStatus);
  EXPECT_EQ(card.claudeStatus->badge, (StatusBadgeModel{"Paused", CardColour::orange}));
  EXPECT_EQ(card.claudeStatus->text,
            "Claude Code runs keep failing (Local generation failed: claude exited 9: ) \xE2\x80\x94 use Re-check in Settings.");

  LocalSupportCardActions(manager).recheck();
  manager->waitUntilIdle();
  w.main->runDue();
  card = LocalSupportCard::from(manager->state().value());
  EXPECT_EQ(card.claudeStatus->badge, (StatusBadgeModel{"Signed in", CardColour::green}));
  EXPECT_EQ(card.claudeStatus->text, "Claude Code detected");
  EXPECT_FALSE(w.claude->coldReason());
}

TEST(LocalSupportCard, ShowsTheStateAsThePartsSay) {
  LocalSupportState off;
  off.lastError = "Something";
  auto card = LocalSupportCard::from(off);
  EXPECT_FALSE(card.headerBadge);
  EXPECT_FALSE(card.showsEngineRows);
  EXPECT_EQ(card.iconTint, CardColour::secondary);
  EXPECT_EQ(card.warning, "Something");
  EXPECT_TRUE(card.description.starts_with("Run eligible Quarnel inference"));

  LocalSupportState on;
  on.isEnabled = true;
  on.isOllamaEnabled = true;
  on.capability = LocalSupportCapability::detect(24, FixedMac(true, "Apple M3 Max", 64));
  struct Case {
    LocalSetupStage stage;
    StatusBadgeModel badge;
    bool switchesEnabled;
  };
  for (const auto& c : std::vector<Case>{
           {LocalSetupStage::of(LocalSetupStage::Kind::idle), {"On", CardColour::accent}, true},
           {LocalSetupStage::failedWith("Broke"), {"Action needed", CardColour::orange}, true},
           {LocalSetupStage::of(LocalSetupStage::Kind::checking), {"Setting up\xE2\x80\xA6", CardColour::accent}, false},
           {LocalSetupStage::downloading("M", 0.5), {"Setting up\xE2\x80\xA6", CardColour::accent}, false}}) {
    on.setupStage = c.stage;
    card = LocalSupportCard::from(on);
    EXPECT_EQ(card.headerBadge, c.badge);
    EXPECT_EQ(card.master.isEnabled, c.switchesEnabled);
    EXPECT_EQ(card.onDevice.isEnabled, c.switchesEnabled);
  }
  on.setupStage = LocalSetupStage::downloading("Vision Small", 0.5);
  card = LocalSupportCard::from(on);
  EXPECT_EQ(card.onDeviceStatus->text, "Downloading Vision Small\xE2\x80\xA6");
  EXPECT_EQ(card.onDeviceStatus->fraction, 0.5);
  on.setupStage = LocalSetupStage::failedWith("Broke");
  EXPECT_TRUE(LocalSupportCard::from(on).onDeviceStatus->showsTryAgain);

  on.setupStage = LocalSetupStage::of(LocalSetupStage::Kind::idle);
  EXPECT_EQ(LocalSupportCard::from(on).onDeviceStatus->text,
            "No on-device models are required yet. This engine stays on and engages automatically when one becomes available.");
  on.models = {{"a", "A", "a:1", 1, 1}, {"b", "B", "b:1", 1, 1}};
  on.readyModels = {"a"};
  auto lines = LocalSupportCard::from(on).onDeviceStatus->models;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].statusText, "Ready");
  EXPECT_EQ(lines[0].symbol, "checkmark.circle.fill");
  EXPECT_EQ(lines[1].statusText, "Not downloaded");

  on.capability = LocalSupportCapability::detect(24, FixedMac(true, "Apple M2", 64));
  card = LocalSupportCard::from(on);
  EXPECT_FALSE(card.onDevice.isEnabled);
  EXPECT_EQ(card.onDeviceCaption, on.capability->ineligibilityReason());

  on.claudeStatus = {ClaudeEngineStatus::Kind::notInstalled, ""};
  card = LocalSupportCard::from(on);
  EXPECT_FALSE(card.claude.isEnabled);
  ASSERT_TRUE(card.claudeStatus);
  EXPECT_TRUE(card.claudeStatus->showsInstallLink);
  EXPECT_TRUE(card.claudeStatus->showsRecheck);
  on.claudeStatus = {ClaudeEngineStatus::Kind::ready, ""};
  EXPECT_FALSE(LocalSupportCard::from(on).claudeStatus);
  on.isClaudeEnabled = true;
  on.isProbingClaude = true;
  card = LocalSupportCard::from(on);
  EXPECT_TRUE(card.claudeStatus->isProbing);
  EXPECT_FALSE(card.claudeStatus->showsRecheck);
  EXPECT_EQ(card.claudeStatus->text, "Checking your Claude account\xE2\x80\xA6");
}

}  // namespace
}  // namespace quarnel::inference
