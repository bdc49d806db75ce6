#include <gtest/gtest.h>
#include <signal.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <future>
#include <thread>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/inference/local/local_support_settings_card.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "base/files.hpp"
#include "base/sha256.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/ollama/ollama_standin.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
using testing::OllamaStandIn;
namespace fs = std::filesystem;

// Hardware facts given directly in GiB, fractions allowed, so that a test can sit on either side
// of a rounding edge.
struct FixedMachine final : HardwareFacts {
  FixedMachine(std::string processor, double gib, std::vector<double> graphicsGib = {})
      : processor_(std::move(processor)), gib_(gib), graphics_(std::move(graphicsGib)) {}
  std::string processor() const override { return processor_; }
  // The product is taken in floating point and then cut to whole bytes: 15.5 GiB becomes
  // 16642998272 bytes.
  std::uint64_t physicalMemoryBytes() const override { return static_cast<std::uint64_t>(gib_ * (1ULL << 30)); }
  std::vector<std::uint64_t> graphicsMemoryBytes() const override {
    std::vector<std::uint64_t> bytes;
    for (double gib : graphics_) bytes.push_back(static_cast<std::uint64_t>(gib * (1ULL << 30)));
    return bytes;
  }
  std::string processor_;
  double gib_;
  std::vector<double> graphics_;
};

// A case without a wanted reason is an eligible machine. The processor is judged first, so riscv64
// is refused despite 64 GiB and a 48 GiB card. Sizes round to the nearest GiB: 15.5 passes a limit
// of 16 while 15.4 is reported as 15, and a card of 23.6 counts as 24.
TEST(LocalSupportCapability, JudgesTheProcessorThenTheMemoryOrTheGraphicsMemory) {
  struct Case {
    FixedMachine machine;
    std::int64_t required;
    std::optional<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {{"i686", 128}, 24,
            "Local Support needs a 64-bit x86 or Arm processor \xE2\x80\x94 i686 isn't supported for on-device inference."},
           {{"riscv64", 64, {48}}, 24,
            "Local Support needs a 64-bit x86 or Arm processor \xE2\x80\x94 riscv64 isn't supported for on-device inference."},
           {{"", 64}, 24,
            "Local Support needs a 64-bit x86 or Arm processor \xE2\x80\x94 this machine's processor isn't supported for "
            "on-device inference."},
           {{"x86_64", 24}, 24, std::nullopt},
           {{"aarch64", 32}, 24, std::nullopt},
           {{"x86_64", 23}, 24, "Local Support requires at least 24 GB of memory (this machine has 23 GB)."},
           {{"x86_64", 16, {24}}, 24, std::nullopt},        // the card holds the models
           {{"x86_64", 16, {8, 23.6}}, 24, std::nullopt},    // the larger of two cards, rounded
           {{"x86_64", 16, {8}}, 24,
            "Local Support requires at least 24 GB of memory or graphics memory (this machine has 16 GB, its graphics "
            "card 8 GB)."},
           {{"x86_64", 15.5}, 16, std::nullopt},
           {{"x86_64", 15.4}, 16, "Local Support requires at least 16 GB of memory (this machine has 15 GB)."}}) {
    SCOPED_TRACE(c.machine.processor_ + " " + std::to_string(c.machine.gib_));
    EXPECT_EQ(LocalSupportCapability::detect(c.required, c.machine).ineligibilityReason(), c.want);
    // Eligibility and the reason must agree: a machine is eligible exactly when there is no reason
    // against it.
    EXPECT_EQ(LocalSupportCapability::detect(c.required, c.machine).isEligible(), !c.want);
  }
  // The machine qualifies under both limits, so the two results can differ just by the limit
  // itself, which must therefore take part in the comparison.
  FixedMachine machine{"x86_64", 32};
  EXPECT_NE(LocalSupportCapability::detect(24, machine), LocalSupportCapability::detect(32, machine));
}

// A machine described by the files Linux keeps its facts in.
struct DescribedMachine {
  // Declared first because the two paths below are initialised from its root.
  testing::TemporaryHome home;
  fs::path meminfo = home.root() / "meminfo";
  fs::path drm = home.root() / "drm";

  explicit DescribedMachine(std::uint64_t memTotalKiB) {
    // MemTotal is given in kB units of 1024 bytes, as Linux writes it, with further lines after it
    // that the reader has to pass over.
    base::writeFileAtomically(meminfo, "MemTotal:       " + std::to_string(memTotalKiB) +
                                           " kB\nMemFree:         1000 kB\nMemAvailable:    2000 kB\n");
    fs::create_directories(drm);
  }
  // A card as its driver publishes it; no memory file for a driver that publishes none.
  void addCard(const std::string& name, const std::string& vendor, std::optional<std::uint64_t> vramBytes) {
    // Follows the layout of the Linux drm folder, where a card's facts lie under <card>/device.
    auto device = drm / name / "device";
    fs::create_directories(device);
    base::writeFileAtomically(device / "vendor", vendor + "\n");
    if (vramBytes) base::writeFileAtomically(device / "mem_info_vram_total", std::to_string(*vramBytes) + "\n");
  }
  // The facts are built afresh on each call, so cards added or files removed since the last call
  // are seen. An empty tool path means that no NVIDIA tool is asked.
  LocalSupportCapability capability(std::string nvidiaTool = "") const {
    return LocalSupportCapability::detect(24, *makeSystemHardwareFacts({meminfo, drm, std::move(nvidiaTool)}));
  }
};

// MemTotal is the memory less what the firmware and the kernel keep: a machine is judged by the
// whole GiB it has installed.
TEST(LocalSupportCapability, JudgesTheMemoryByTheInstalledSizeNotMemTotal) {
  struct Case {
    std::uint64_t memTotalKiB;
    std::int64_t gigabytes;
    bool eligible;
  };
  // The installed size comes from rounding up: 24551064 kB is 23.41 GiB and 32604000 kB is 31.09
  // GiB, which must give 24 and 32, where rounding to the nearest would give 23 and 31. The 23 GB
  // machine has 22.61 GiB and must stop at 23, one short of the limit.
  for (const auto& c : {Case{24551064, 24, true},                  // a 24 GB VM: 23.4 GiB
                        Case{24 * 1024 * 1024, 24, true},          // exactly 24 GiB
                        Case{32'604'000, 32, true},                // a 32 GB machine
                        Case{23 * 1024 * 1024 - 400 * 1024, 23, false},  // a 23 GB machine stays short
                        Case{16 * 1024 * 1024 - 700 * 1024, 16, false}}) {
    SCOPED_TRACE(c.memTotalKiB);
    DescribedMachine machine(c.memTotalKiB);
    auto capability = machine.capability();
    EXPECT_EQ(capability.physicalMemoryGB, c.gigabytes);
    EXPECT_EQ(capability.isEligible(), c.eligible);
  }
}

// One machine gains cards step by step and is judged again after each change, which works because
// the files are read anew for every judgement.
TEST(LocalSupportCapability, ReadsTheMachineFromMeminfoAndTheGraphicsCards) {
  DescribedMachine small(16 * 1024 * 1024 - 300 * 1024);  // 15.7 GiB: a 16 GB machine
  auto capability = small.capability();
  EXPECT_EQ(capability.physicalMemoryGB, 16);
  EXPECT_EQ(capability.graphicsMemoryGB, 0);
  EXPECT_EQ(capability.ineligibilityReason(), "Local Support requires at least 24 GB of memory (this machine has 16 GB).");

  // An integrated card's small share, an output folder that is no card, and a card that holds the models.
  small.addCard("card0", "0x8086", std::nullopt);
  // 512 MiB is half a GiB and is reported as 1.
  small.addCard("card1", "0x1002", 512ULL << 20);
  // If this connector folder were taken for a card, its 99 GiB would win over the others and make
  // the machine eligible, so the next two checks would fail.
  small.addCard("card1-DP-1", "0x1002", 99ULL << 30);
  EXPECT_EQ(small.capability().graphicsMemoryGB, 1);
  EXPECT_FALSE(small.capability().isEligible());
  small.addCard("card2", "0x1002", 24ULL << 30);
  EXPECT_EQ(small.capability().graphicsMemoryGB, 24);
  EXPECT_TRUE(small.capability().isEligible());

  DescribedMachine large(32 * 1024 * 1024);
  EXPECT_EQ(large.capability().physicalMemoryGB, 32);
  // The processor is still that of the machine running the tests; with 32 GB of memory it is the
  // one thing left that can decide.
  EXPECT_EQ(large.capability().isEligible(), large.capability().isSupportedProcessor);

  // With neither the memory file nor the card folder present, the sizes come back as 0 and nothing
  // is thrown.
  DescribedMachine none(0);
  fs::remove(none.meminfo);
  fs::remove_all(none.drm);
  EXPECT_EQ(none.capability().physicalMemoryGB, 0);
  EXPECT_EQ(none.capability().graphicsMemoryGB, 0);
}

// An NVIDIA driver publishes no memory file: its own tool, where installed, is asked.
TEST(LocalSupportCapability, AsksTheNvidiaToolForItsCardsMemory) {
  DescribedMachine machine(8 * 1024 * 1024);
  machine.addCard("card0", "0x10de", std::nullopt);
  auto tool = machine.home.root() / "bin" / "fake-nvidia-smi";
  fs::create_directories(tool.parent_path());
  // The script answers just when its first argument is exactly the memory query, and otherwise
  // exits with 2. It prints MiB, one card a line: 24564 is 23.99 GiB and counts as 24. The larger
  // card is taken, not the sum, which would be 32.
  base::writeFileAtomically(tool, "#!/bin/sh\n[ \"$1\" = --query-gpu=memory.total ] || exit 2\nprintf '24564\\n8192\\n'\n");
  fs::permissions(tool, fs::perms::owner_all);
  EXPECT_EQ(machine.capability(tool.string()).graphicsMemoryGB, 24);
  EXPECT_TRUE(machine.capability(tool.string()).isEligible());
  // A tool that is not there is no error: the graphics memory is simply 0, as it is when no tool
  // is named.
  EXPECT_EQ(machine.capability((machine.home.root() / "bin" / "missing").string()).graphicsMemoryGB, 0);
  EXPECT_EQ(machine.capability("").graphicsMemoryGB, 0);
}

// The values depend on the machine running the tests, so it checks just that memory and processor
// were found.
TEST(LocalSupportCapability, TheRealFactsOfThisMachineAreRead) {
  auto capability = LocalSupportCapability::detect(24, *makeSystemHardwareFacts());
  EXPECT_GT(capability.physicalMemoryGB, 0);
  EXPECT_FALSE(capability.processor.empty());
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

// The on-device setup's surroundings for one test. Member order matters: `root` and `lifeline` are
// initialised from `world`, which is declared first and so is destroyed after the engines and the
// registry are released.
struct SetupWorld {
  test::InferenceFixture world;
  fs::path root = world.home.root();
  // The started runtime serves while this file exists, so it ends with the temporary home.
  fs::path lifeline = root / "runtime-lifeline";
  // A port of its own for each world keeps the runtime apart from a real Ollama on this machine
  // and from other tests.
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
    // One model whose backend name, vision-small, differs from its runtime tag, qwen:7b, so that a
    // mix-up of the two would show in the ready set.
    world.stand.backend().setLocalModelsManifest(
        "1.0.0",
        R"({"pack":"1.0.0","models":[{"model":"vision-small","displayName":"Vision Small","ollamaModel":"qwen:7b",)"
        R"("approxSizeBytes":4000,"minRamGB":16}],"minRamGB":16})");
    OllamaRuntimeSettings settings;
    settings.base = "http://127.0.0.1:" + std::to_string(port) + "/";
    settings.downloadURL = world.stand.origin() + "/download/ollama-linux.tgz";
    settings.downloadSha256 = base::sha256Hex(archive);
    settings.systemInstallFolder = root / "not-a-folder" / "opt";  // cannot be written: the user's folder serves
    // A plain file where a folder is expected makes creating anything below it fail, even for
    // root, whom missing write permission would not stop.
    base::writeFileAtomically(root / "not-a-folder", "a file");
    settings.userInstallFolder = root / "user-opt";
    engine = std::make_shared<OllamaInferenceEngine>(world.transport, clock, settings);
    ClaudeEngineSettings claudeSettings;
    claudeSettings.workDirectory = root / "claude-workdir";
    // /bin/false prints nothing and exits with 1, so a Claude Code set up in the login shell of
    // whoever runs the tests has no part in the result. Tests that need the tool name its path in
    // the user defaults.
    claudeSettings.loginShell = "/bin/false";
    claude = std::make_shared<ClaudeSubscriptionEngine>(clock, claudeSettings);
    registry = std::make_shared<LocalModelRegistry>(LocalModelRegistry::Dependencies{engine, claude, world.transport, world.idTokenReader()});
  }

  // The manager reads the stored switches while it is constructed, so a test that wants them set
  // has to do so before this call. Its updates go to `main` and wait there until `runDue`.
  std::shared_ptr<LocalSupportManager> manager(std::shared_ptr<HardwareFacts> machine) {
    return std::make_shared<LocalSupportManager>(LocalSupportManager::Dependencies{engine, claude, registry, machine, main});
  }
};

// 64 GiB, well above the 24 GB the manager requires.
auto qualifyingMachine() { return std::make_shared<FixedMachine>("x86_64", 64); }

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
  // Each case starts from settings that have just installed successfully and spoils one of them,
  // so the error can come from that change alone.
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
    // A folder of its own for each case; in the shared one the successful install above would make
    // `isInstalled` true.
    changed.userInstallFolder = w.root / c.name;
    c.change(changed);
    OllamaInferenceEngine engine(w.world.transport, w.clock, changed);
    try {
      engine.installRuntime();
      ADD_FAILURE() << "installed";
    } catch (const LocalEngineError& error) {
      EXPECT_EQ(error.payload(), c.want);
    }
    // A refused or failed install must leave nothing behind that counts as installed.
    EXPECT_FALSE(engine.isInstalled());
  }
}

// Two engines share one download folder here: the first has a wrong pin and is refused, the second
// installs, and both archives must still be on disk.
TEST(OllamaRuntime, TheDownloadStaysAndAToolThatCannotStartGivesTheSystemsError) {
  // Named before the world starts its threads, which read the environment.
  std::string pattern = (fs::temp_directory_path() / "quarnel-downloads-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
  // buffer.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::path downloads = pattern;
  // Declared before the world, so it is undone after the world has gone and the variable does not
  // change under the world's threads.
  testing::ScopedEnvironment tmpdir("TMPDIR", downloads.string());
  SetupWorld w;
  auto settings = w.engine->settings();
  settings.downloadSha256 = std::string(64, 'a');
  OllamaInferenceEngine refused(w.world.transport, w.clock, settings);
  EXPECT_THROW(refused.installRuntime(), LocalEngineError);
  w.engine->installRuntime();
  // Both downloads, the refused one and the installed one, are where they were fetched.
  int left = 0;
  for (const auto& entry : fs::directory_iterator(downloads)) {
    // The temporary folder may hold other things too, so just the runtime's download folders are
    // counted.
    if (!entry.path().filename().string().starts_with("quarnel-ollama-")) continue;
    EXPECT_EQ(base::readFile(entry.path() / "runtime-download"), w.archive);
    ++left;
  }
  EXPECT_EQ(left, 2);

  try {
    // A program that cannot be started is told apart from one that runs and fails: it gives a
    // std::system_error with the system's own code, not a LocalEngineError.
    w.engine->runTool((w.root / "no-such-tool").string(), {"-x"});
    ADD_FAILURE() << "ran";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
  }
  fs::remove_all(downloads);
}

TEST(OllamaRuntime, AnArchiveWithAnEntryLeavingItsFolderIsNotUnpacked) {
  // The expression renames the packed bin/ollama to ../escaped. Seen from user-opt/Ollama.app that
  // is user-opt/escaped, the path checked below.
  SetupWorld w(" --transform=s,^bin/ollama,../escaped, --show-transformed-names");
  try {
    w.engine->installRuntime();
    ADD_FAILURE() << "installed";
  } catch (const LocalEngineError& error) {
    // Just the start is compared, since the offending entry's name follows it.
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
  // Nothing serves on the port, so a wait of zero seconds has to answer false and not block.
  EXPECT_FALSE(w.engine->waitUntilReady(std::chrono::seconds(0)));
}

// Gathers the states published by the actions queued so far, in order. The subscription ends when
// the function returns, so later updates are not recorded.
std::vector<LocalSupportState> collect(SetupWorld& w, LocalSupportManager& manager) {
  std::vector<LocalSupportState> seen;
  auto subscription = manager.state().subscribe([&](const LocalSupportState& state) { seen.push_back(state); });
  // The worker has to finish first: updates wait in the manual executor, and running them earlier
  // would miss those still to be posted.
  manager.waitUntilIdle();
  w.main->runDue();
  return seen;
}

TEST(LocalSupportManager, FirstLaunchWithNothingStoredDoesNothing) {
  SetupWorld w;
  auto manager = w.manager(qualifyingMachine());
  manager->resumeOnLaunch();
  auto seen = collect(w, *manager);
  // Subscribing does not deliver the current value, so an empty list means that the resume
  // published no change at all.
  EXPECT_TRUE(seen.empty());
  auto state = manager->snapshot();
  EXPECT_FALSE(state.isEnabled || state.isOllamaEnabled || state.isClaudeEnabled);
  EXPECT_EQ(state.setupStage, LocalSetupStage::of(LocalSetupStage::Kind::idle));
  EXPECT_EQ(state.claudeStatus.kind, ClaudeEngineStatus::Kind::unknown);
}

TEST(LocalSupportManager, AnIneligibleMachineTurnsTheStoredSwitchesOff) {
  SetupWorld w;
  // Stored before the manager exists, as if left over from an earlier run.
  w.world.enableLocalEngines(true, false);
  auto manager = w.manager(std::make_shared<FixedMachine>("x86_64", 8));
  // No wait is needed: the constructor itself judges the machine and turns the switches off before
  // it returns.
  auto state = manager->snapshot();
  EXPECT_FALSE(state.isOllamaEnabled);
  EXPECT_FALSE(state.isEnabled);
  EXPECT_EQ(state.lastError, "Local Support requires at least 24 GB of memory (this machine has 8 GB).");
  // Falling back to true makes a missing key fail too: the switch has to be stored as false, not
  // merely dropped.
  EXPECT_FALSE(base::UserDefaults::standard().boolean(kLocalSupportEnabledKey).value_or(true));
  auto card = LocalSupportCard::from(manager->state().value());
  EXPECT_FALSE(card.headerBadge);
  EXPECT_EQ(card.warning, "Local Support requires at least 24 GB of memory (this machine has 8 GB).");

  // With neither engine usable the master switch does not stay on, and the reason is still the
  // machine's memory.
  manager->setEnabled(true);  // no Claude Code either
  manager->waitUntilIdle();
  EXPECT_FALSE(manager->snapshot().isEnabled);
  EXPECT_EQ(manager->snapshot().lastError, "Local Support requires at least 24 GB of memory (this machine has 8 GB).");
}

// The whole on-device setup against the stand-ins: the runtime is downloaded, checked and
// unpacked, started detached, and the manifest's model pulled, with the card's texts at
// every stage.
TEST(LocalSupportManager, TheSetupWalksEveryStageToReady) {
  SetupWorld w;
  auto manager = w.manager(qualifyingMachine());
  // Just the master switch is touched; the on-device switch and the setup follow from it.
  manager->setEnabled(true);
  auto seen = collect(w, *manager);

  std::vector<std::string> texts;
  for (const auto& state : seen) {
    auto card = LocalSupportCard::from(state);
    // States in which the on-device switch is still off have no status to compare.
    if (!card.onDeviceStatus) continue;
    std::string text = card.onDeviceStatus->text;
    // The model list has no text of its own, so its first line's status is taken instead.
    if (card.onDeviceStatus->kind == OnDeviceStatusModel::Kind::models) text = card.onDeviceStatus->models.at(0).statusText;
    // Neighbouring repeats are folded into one, because several states can share a text, as
    // download progress does when just the fraction changes.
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
  // The ready set holds the manifest's backend name although the runtime was asked for qwen:7b.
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

TEST(LocalSupportManager, TheMasterSwitchProbesClaudeOnlyOnceTheSetupHasEnded) {
  SetupWorld w;
  auto tools = w.root / "tools";
  fs::create_directories(tools);
  // The tool is reached through a link in a folder of its own, and its script lies beside the
  // link, so tests do not share replies.
  fs::create_symlink(QUARNEL_CLAUDE_STANDIN_PROGRAM, tools / "claude");
  // The reply of a successful probe: a result that is no error and whose structured output says
  // ok.
  auto ok = json{{"type", "result"}, {"is_error", false}, {"structured_output", {{"ok", true}}}}.dump();
  base::writeFileAtomically(tools / "claude-script.json", json{{"steps", {json{{"stdout", ok}}}}}.dump());
  base::UserDefaults::standard().setString(kClaudeBinaryPathKey, (tools / "claude").string());
  auto manager = w.manager(qualifyingMachine());
  manager->setEnabled(true);
  auto seen = collect(w, *manager);

  // Gives the index of the first state that fits, or the number of states when none does.
  auto first = [&](auto holds) {
    return std::find_if(seen.begin(), seen.end(), holds) - seen.begin();
  };
  auto ready = first([](const LocalSupportState& s) { return s.setupStage.kind == LocalSetupStage::Kind::ready; });
  auto probing = first([](const LocalSupportState& s) { return s.isProbingClaude; });
  // An index equal to the size means that the state never came. Without these two checks a probe
  // that did not run would still pass the comparison, as its index would be the larger one.
  ASSERT_LT(ready, static_cast<std::ptrdiff_t>(seen.size()));
  ASSERT_LT(probing, static_cast<std::ptrdiff_t>(seen.size()));
  EXPECT_LT(ready, probing);
  auto final = manager->state().value();
  EXPECT_TRUE(final.isEnabled && final.isOllamaEnabled && final.isClaudeEnabled);
  EXPECT_EQ(final.claudeStatus.kind, ClaudeEngineStatus::Kind::ready);
  EXPECT_EQ(final.setupStage, LocalSetupStage::of(LocalSetupStage::Kind::ready));
}

TEST(LocalSupportManager, RunnerFailuresPauseClaudeUntilARecheck) {
  SetupWorld w;
  auto tools = w.root / "tools";
  fs::create_directories(tools);
  fs::create_symlink(QUARNEL_CLAUDE_STANDIN_PROGRAM, tools / "claude");
  auto ok = json{{"type", "result"}, {"is_error", false}, {"structured_output", {{"ok", true}}}}.dump();
  // The steps are used up in order: the probe made on switching Claude on, three runs that exit
  // with 9, and the good reply for the re-check at the end.
  base::writeFileAtomically(tools / "claude-script.json",
                            json{{"steps", {json{{"stdout", ok}}, json{{"exit", 9}}, json{{"exit", 9}}, json{{"exit", 9}},
                                            json{{"stdout", ok}}}}}
                                .dump());
  base::UserDefaults::standard().setString(kClaudeBinaryPathKey, (tools / "claude").string());
  // With 8 GiB the on-device engine is out, so Claude alone carries the master switch.
  auto manager = w.manager(std::make_shared<FixedMachine>("x86_64", 8));
  manager->setClaudeEnabled(true);
  manager->waitUntilIdle();
  EXPECT_EQ(manager->snapshot().claudeStatus.kind, ClaudeEngineStatus::Kind::ready);
  LocalRunInput input{"s", "u", std::nullopt, "claude-sonnet-4-5", 0, 1, std::nullopt, nullptr};
  // The third failure in a row leaves the engine paused, with the last error as part of its
  // reason.
  for (int i = 0; i < 3; ++i) EXPECT_THROW(w.claude->run(input), LocalEngineError);

  // Neither turning the master switch on nor an ordinary refresh may lift the pause.
  manager->setEnabled(true);
  manager->refreshStatus();
  manager->waitUntilIdle();
  w.main->runDue();
  auto card = LocalSupportCard::from(manager->state().value());
  ASSERT_TRUE(card.claudeStatus);
  EXPECT_EQ(card.claudeStatus->badge, (StatusBadgeModel{"Paused", CardColour::orange}));
  EXPECT_EQ(card.claudeStatus->text,
            "Claude Code runs keep failing (Local generation failed: claude exited 9: ) \xE2\x80\x94 use Re-check in Settings.");

  // Goes through the card's action, which asks for a forced probe and so runs the tool even though
  // the engine is paused.
  LocalSupportCardActions(manager).recheck();
  manager->waitUntilIdle();
  w.main->runDue();
  card = LocalSupportCard::from(manager->state().value());
  EXPECT_EQ(card.claudeStatus->badge, (StatusBadgeModel{"Signed in", CardColour::green}));
  EXPECT_EQ(card.claudeStatus->text, "Claude Code detected");
  // The engine itself has to be released, not just the status shown; otherwise the next run would
  // still be refused.
  EXPECT_FALSE(w.claude->coldReason());
}

// Works on hand-made states without a manager. The state `on` is changed step by step, so each
// check builds on the values set before it.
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
  on.capability = LocalSupportCapability::detect(24, FixedMachine("x86_64", 64));
  struct Case {
    LocalSetupStage stage;
    StatusBadgeModel badge;
    bool switchesEnabled;
  };
  // A failed setup unlocks both switches again, as idle does, whereas checking and downloading
  // keep them locked.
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
  // Just the first of the two models is in the ready set, so each line must take its status from
  // its own name.
  on.models = {{"a", "A", "a:1", 1, 1}, {"b", "B", "b:1", 1, 1}};
  on.readyModels = {"a"};
  auto lines = LocalSupportCard::from(on).onDeviceStatus->models;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].statusText, "Ready");
  EXPECT_EQ(lines[0].symbol, "checkmark.circle.fill");
  EXPECT_EQ(lines[1].statusText, "Not downloaded");

  // The on-device switch is still on in the state but 16 GiB falls short of 24, so the row is
  // locked and its caption gives the reason.
  on.capability = LocalSupportCapability::detect(24, FixedMachine("x86_64", 16));
  card = LocalSupportCard::from(on);
  EXPECT_FALSE(card.onDevice.isEnabled);
  EXPECT_EQ(card.onDeviceCaption, on.capability->ineligibilityReason());

  // Claude's switch is off here: with the tool missing it is locked, yet the status appears so
  // that the install link can be reached.
  on.claudeStatus = {ClaudeEngineStatus::Kind::notInstalled, ""};
  card = LocalSupportCard::from(on);
  EXPECT_FALSE(card.claude.isEnabled);
  ASSERT_TRUE(card.claudeStatus);
  EXPECT_TRUE(card.claudeStatus->showsInstallLink);
  EXPECT_TRUE(card.claudeStatus->showsRecheck);
  // With the tool present and the switch off there is nothing to report, so the status goes away.
  on.claudeStatus = {ClaudeEngineStatus::Kind::ready, ""};
  EXPECT_FALSE(LocalSupportCard::from(on).claudeStatus);
  on.isClaudeEnabled = true;
  // A running probe hides the ready status that is still in the state.
  on.isProbingClaude = true;
  card = LocalSupportCard::from(on);
  EXPECT_TRUE(card.claudeStatus->isProbing);
  EXPECT_FALSE(card.claudeStatus->showsRecheck);
  EXPECT_EQ(card.claudeStatus->text, "Checking your Claude account\xE2\x80\xA6");
}

}  // namespace
}  // namespace quarnel::inference

namespace quarnel::inference {
namespace {

// The window goes and the manager with it while a Re-check holds the tool: its destructor's
// join of the worker ends the probe's child and returns at once.
TEST(LocalSupportManager, DestroyedDuringAHeldProbeItEndsTheToolAndReturnsAtOnce) {
  SetupWorld w;
  auto tools = w.root / "tools";
  fs::create_directories(tools);
  fs::create_symlink(QUARNEL_CLAUDE_STANDIN_PROGRAM, tools / "claude");
  // The sleep lasts 600000 ms, ten minutes, far beyond the 60 seconds allowed below, so waiting
  // for the tool to end by itself would fail the test.
  base::writeFileAtomically(tools / "claude-script.json", json{{"steps", {json{{"sleepMs", 600000}}}}}.dump());
  base::UserDefaults::standard().setString(kClaudeBinaryPathKey, (tools / "claude").string());
  auto manager = w.manager(qualifyingMachine());
  manager->refreshClaudeStatus(LocalSupportManager::ClaudeCheck::forcedProbe);
  auto record = tools / "claude-record-0.json";
  auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < cap)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(record));
  // This pointer is the one owner, so the reset runs the destructor. It runs on another thread so
  // that the time it takes can be limited.
  auto destroyed = std::async(std::launch::async, [&] { manager.reset(); });
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto pid = json::parse(*base::readFile(record))["pid"].get<int>();
  // Signal 0 is not delivered and just asks whether the process exists. ESRCH means that it has
  // ended and been reaped too, since a zombie would still be found.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace quarnel::inference
