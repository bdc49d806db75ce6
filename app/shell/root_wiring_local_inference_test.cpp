// Local inference through the program's own root: the machine is judged from the files Linux
// keeps its facts in (here temporary ones the root is pointed at), the account panel's card
// shows on a machine that can hold the model list's models, its master switch sets the
// on-device engine up against the stand-in runtime, and a request the service hands back is
// answered by that runtime. A machine short of memory gets the card's refusal instead.
#include <filesystem>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "app/inference/local/local_support_manager.hpp"
#include "app/inference/local/local_support_settings_card.hpp"
#include "app/shell/testing/local_model_fixture.hpp"
#include "app/shell/testing/whole_application.hpp"
#include "base/sha256.hpp"
#include "testing/ollama/ollama_standin.hpp"

namespace quarnel::shell {
namespace {


class LocalInference : public InferenceRuns {
 protected:
  // The machine as /proc/meminfo would describe it, without a graphics card.
  void describeMachine(std::uint64_t gibibytes) {
    fs::create_directories(drm);
    base::writeFileAtomically(meminfo, "MemTotal:       " + std::to_string(gibibytes * 1024 * 1024) +
                                           " kB\nMemFree:         4096 kB\n");
  }
  inference::LocalSupportState state(ApplicationServices& app) { return app.platform().localSupport()->state().value(); }

  fs::path meminfo = home.root() / "machine" / "meminfo";
  fs::path drm = home.root() / "machine" / "drm";
  testing::OllamaStandIn runtime;
  testing::ScopedEnvironments machine{{{"QUARNEL_MEMINFO_PATH", meminfo.string()},
                                       {"QUARNEL_DRM_DIR", drm.string()},
                                       {"QUARNEL_OLLAMA_BASE_URL", runtime.baseUrl()},
                                       {"QUARNEL_CLAUDE_LOGIN_SHELL", "/bin/false"}}};
};

TEST_F(LocalInference, OnACapableMachineTheCardShowsTheModelAndAHandedBackRequestRunsOnTheLocalRuntime) {
  describeMachine(32);
  runtime.addModel("qwen2.5vl:7b");
  runtime.scriptChat({testing::OllamaStandIn::toolCallReply(R"({"boolValue":true,"reasoning":"on this machine"})", 11, 7)});
  stand.backend().setLocalModelsManifest("1.0.0", kLocalModelManifest);
  ApplicationServices app(inferenceInputs());
  signIn(app);

  auto& manager = *app.platform().localSupport();
  manager.setEnabled(true);  // the card's master switch
  ASSERT_TRUE(serveUntil([&] { return state(app).setupStage.kind == inference::LocalSetupStage::Kind::ready; }));
  auto shown = state(app);
  EXPECT_TRUE(shown.isEligible());  // the account panel's rule for showing the card
  EXPECT_TRUE(shown.isEnabled && shown.isOllamaEnabled);
  auto card = inference::LocalSupportCard::from(shown);
  EXPECT_EQ(card.headerBadge, (inference::StatusBadgeModel{"Ready", inference::CardColour::green}));
  EXPECT_TRUE(card.onDevice.isEnabled);
  ASSERT_TRUE(card.onDeviceStatus);
  ASSERT_EQ(card.onDeviceStatus->models.size(), 1u);
  EXPECT_EQ(card.onDeviceStatus->models[0].displayName, "Vision Small");
  EXPECT_EQ(card.onDeviceStatus->models[0].statusText, "Ready");

  stand.script("visualCheck", {testing::InferenceBackend::reply(200, kLocalHandBack)});
  auto asked = std::async(std::launch::async, [&] {
    return app.account().inferenceClient()->visualCheck("Banner", std::nullopt, nullptr,
                                                        inference::InferencePlatform::android, false, false);
  });
  ASSERT_TRUE(serveUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  auto answer = asked.get();
  EXPECT_TRUE(answer.boolValue);
  EXPECT_EQ(answer.reasoning, "on this machine");
  auto chats = runtime.chatBodies();
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(chats[0])["model"], "qwen2.5vl:7b");
  app.shutDown();
}

// No runtime yet: the master switch downloads it over loopback, checks it against the pinned
// SHA-256 the settings give, installs it into the user's folder, starts it, and pulls the model.
TEST_F(LocalInference, WithoutARuntimeTheSwitchInstallsTheCheckedDownloadStartsItAndPullsTheModel) {
  describeMachine(32);
  const fs::path lifeline = home.root() / "runtime-lifeline";  // the started runtime serves while it exists
  base::writeFileAtomically(lifeline, "serve");
  const fs::path contents = home.root() / "maker" / "contents";
  fs::create_directories(contents / "bin");
  base::writeFileAtomically(contents / "bin" / "ollama", std::string("#!/bin/sh\nexec '") + QUARNEL_OLLAMA_STANDIN_PROGRAM +
                                                             "' \"$@\" --while-exists '" + lifeline.string() + "'\n");
  fs::permissions(contents / "bin" / "ollama", fs::perms::owner_all);
  const fs::path archive = home.root() / "maker" / "runtime.tgz";
  ASSERT_EQ(std::system(("tar -czf '" + archive.string() + "' -C '" + contents.string() + "' bin").c_str()), 0);
  const auto bytes = *base::readFile(archive);
  stand.backend().setResponse("GET /download/ollama-linux.tgz", {200, bytes, "application/gzip", {}, {}});
  stand.backend().setLocalModelsManifest("1.0.0", kLocalModelManifest);
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort()) + "/";
  const fs::path installs = home.root() / "user-opt";
  testing::ScopedEnvironments runtimeSettings{{{"QUARNEL_OLLAMA_BASE_URL", base},
                                               {"QUARNEL_OLLAMA_DOWNLOAD_URL", stand.origin() + "/download/ollama-linux.tgz"},
                                               {"QUARNEL_OLLAMA_DOWNLOAD_SHA256", base::sha256Hex(bytes)},
                                               {"QUARNEL_OLLAMA_INSTALL_DIR", (home.root() / "no-system-opt" / "opt").string()},
                                               {"QUARNEL_OLLAMA_USER_INSTALL_DIR", installs.string()}}};
  base::writeFileAtomically(home.root() / "no-system-opt", "a file, so the system folder cannot be written");
  auto in = inferenceInputs();
  in.clock = std::make_shared<base::SystemClock>();  // the started runtime takes real time to answer
  ApplicationServices app(std::move(in));
  signIn(app);

  app.platform().localSupport()->setEnabled(true);
  std::vector<inference::LocalSetupStage::Kind> stages;
  auto subscription = app.platform().localSupport()->state().subscribe([&](const inference::LocalSupportState& now) {
    if (stages.empty() || stages.back() != now.setupStage.kind) stages.push_back(now.setupStage.kind);
  });
  ASSERT_TRUE(serveUntil([&] {
    auto kind = state(app).setupStage.kind;
    return kind == inference::LocalSetupStage::Kind::ready || kind == inference::LocalSetupStage::Kind::failed;
  })) << "the setup did not end";
  EXPECT_EQ(state(app).setupStage, inference::LocalSetupStage::of(inference::LocalSetupStage::Kind::ready))
      << state(app).setupStage.text;
  using Kind = inference::LocalSetupStage::Kind;
  for (auto kind : {Kind::installingRuntime, Kind::startingRuntime, Kind::downloadingModel})
    EXPECT_NE(std::find(stages.begin(), stages.end(), kind), stages.end()) << static_cast<int>(kind);
  EXPECT_TRUE(fs::exists(installs / "Ollama.app" / "bin" / "ollama"));
  EXPECT_EQ(state(app).readyModels, (std::set<std::string>{"vision-small"}));
  app.shutDown();
}

// A model download can take many minutes; the switches do not wait for it: turning the
// on-device engine off while its model still downloads takes effect at once.
TEST_F(LocalInference, ASwitchTakesEffectWhileAModelStillDownloads) {
  describeMachine(32);
  std::vector<testing::OllamaStandIn::PullLine> slow{{R"({"status":"pulling manifest"})", {}}};
  for (int i = 0; i < 80; ++i)
    slow.push_back({R"({"status":"downloading","total":4000,"completed":)" + std::to_string(i) + "}",
                    std::chrono::milliseconds(250)});
  runtime.scriptPull("qwen2.5vl:7b", {200, slow, true});
  stand.backend().setLocalModelsManifest("1.0.0", kLocalModelManifest);
  ApplicationServices app(inferenceInputs());
  signIn(app);
  auto& manager = *app.platform().localSupport();
  manager.setEnabled(true);
  ASSERT_TRUE(serveUntil([&] { return state(app).setupStage.kind == inference::LocalSetupStage::Kind::downloadingModel; }));
  manager.setOllamaEnabled(false);
  EXPECT_TRUE(serveUntil([&] {
    auto now = state(app);
    return !now.isOllamaEnabled && now.setupStage.kind == inference::LocalSetupStage::Kind::idle;
  }));
  EXPECT_TRUE(runtime.models().empty()) << "the download was still under way";
  app.shutDown();
}

TEST_F(LocalInference, AMachineShortOfMemoryIsRefusedInItsOwnWords) {
  describeMachine(8);
  stand.backend().setLocalModelsManifest("1.0.0", kLocalModelManifest);
  ApplicationServices app(inferenceInputs());
  signIn(app);

  app.platform().localSupport()->setEnabled(true);
  ASSERT_TRUE(serveUntil([&] { return state(app).lastError.has_value(); }));
  auto refused = state(app);
  EXPECT_FALSE(refused.isEligible());  // no card in the account panel
  EXPECT_FALSE(refused.isEnabled);
  EXPECT_EQ(refused.lastError, "Local Support requires at least 24 GB of memory (this machine has 8 GB).");
  EXPECT_TRUE(runtime.pullBodies().empty());
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
