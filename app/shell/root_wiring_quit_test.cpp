// Quitting through the program's own root while workers wait on the main loop: the quit stops
// serving that loop while it waits for the engine's worker, so a worker that waits for the loop
// then (booking an answer's credits, naming the answer's provider) must give up, or the
// program never ends.
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/automation/ai_requests.hpp"
#include "app/automation/engine_context.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/shell/testing/local_model_fixture.hpp"
#include "app/shell/testing/whole_application.hpp"
#include "app/vision/image_utils.hpp"
#include "base/json_text.hpp"
#include "testing/ollama/ollama_standin.hpp"
#include "testing/screen_render/screen_render.hpp"

namespace quarnel::shell {
namespace {

constexpr const char* kCredits = R"({"credits":{"used":0.5,"remaining":99.5,"creditToDollar":0.01}})";

class Quitting : public InferenceRuns {
 protected:
  testing::OllamaStandIn runtime;
  fs::path machine = home.root() / "machine";
  testing::ScopedEnvironments machineFacts{{{"QUARNEL_MEMINFO_PATH", (machine / "meminfo").string()},
                                            {"QUARNEL_DRM_DIR", (machine / "drm").string()},
                                            {"QUARNEL_OLLAMA_BASE_URL", runtime.baseUrl()},
                                            {"QUARNEL_CLAUDE_LOGIN_SHELL", "/bin/false"}}};
};

// The engine's worker has a cloud answer in hand and a second worker a local engine's answer,
// and neither has booked its credits on the main loop yet when the user quits.
TEST_F(Quitting, WhileAnswersWaitForTheMainLoopTheQuitEndsEveryWorkerAtOnceAndLeavesWholeFiles) {
  fs::create_directories(machine / "drm");
  base::writeFileAtomically(machine / "meminfo", "MemTotal:       33554432 kB\nMemFree:         4096 kB\n");
  runtime.addModel("qwen2.5vl:7b");
  runtime.scriptChat({testing::OllamaStandIn::toolCallReply(R"({"boolValue":true,"reasoning":"here"})", 11, 7)});
  stand.backend().setLocalModelsManifest("1.0.0", kLocalModelManifest);
  std::atomic<int> asked{0};
  stand.respond("visualCheck", [&](const testing::InferenceBackend::PromptRequest&) {
    // The engine's check is answered by the service, the later one handed to the local engine.
    return ++asked == 1 ? testing::InferenceBackend::answer(R"({"boolValue":true,"reasoning":"cloud"})", kCredits)
                        : testing::InferenceBackend::reply(200, kLocalHandBack);
  });
  ApplicationServices app(inferenceInputs());
  signIn(app);
  app.platform().localSupport()->setEnabled(true);
  ASSERT_TRUE(serveUntil([&] {
    return app.platform().localSupport()->state().value().setupStage.kind == inference::LocalSetupStage::Kind::ready;
  }));

  // From here the test serves the main loop no more, as the quit does not.
  auto screen = vision::ImageUtils::imageFromData(testing::renderScreen(testing::vision::loginScreen(0.25)).png);
  ASSERT_TRUE(screen);
  std::promise<bool> engineDone;
  auto engineEnded = engineDone.get_future();
  app.engine().post([&] {
    auto answer = app.engine().context().aiRequests().requestVisualCheck("Check", "the banner shows", *screen, true);
    engineDone.set_value(answer.has_value());
  });
  ASSERT_TRUE(eventually([&] { return asked.load() == 1; }));
  auto local = std::async(std::launch::async, [&] {
    return app.account().inferenceClient()->visualCheck("Banner", std::nullopt, nullptr,
                                                        inference::InferencePlatform::android, false, false);
  });
  ASSERT_TRUE(eventually([&] { return asked.load() == 2 && !runtime.chatBodies().empty(); }));

  std::atomic<bool> quit{false};
  std::atomic<bool> rescued{false};
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!quit && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (quit) return;
    // Held: serve the loop from here so that the test can end and report it.
    rescued = true;
    loop->run();
  });
  app.shutDown();
  quit = true;
  loop->stop();
  watchdog.join();
  EXPECT_FALSE(rescued) << "the quit waited on a worker that waited on the main loop";
  ASSERT_EQ(engineEnded.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(engineEnded.get());
  ASSERT_EQ(local.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(local.get().reasoning, "here");

  for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
    if (entry.is_regular_file() && entry.path().extension() == ".json" &&
        entry.path().string().find("Resources") == std::string::npos) {
      EXPECT_TRUE(base::tryParseJson(base::readFile(entry.path()).value_or("")).has_value()) << entry.path();
    }
  }
}

}  // namespace
}  // namespace quarnel::shell
