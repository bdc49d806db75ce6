// The cost estimation service between the two threads that reach it during a run: the engine's,
// which opens and closes the step scopes, and the main loop, where an enhancer's request made
// meanwhile is booked. Run under ThreadSanitizer by scripts/checks/races.sh.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/costs/cost_estimation_service.hpp"
#include "app/costs/cost_storage.hpp"
#include "app/costs/engine_cost_scopes.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "base/executor.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::costs {
namespace {

using testing::InferenceBackend;

TEST(CostsAcrossThreads, AnEnhancerRequestAnsweredDuringARunIsBookedWhileTheEngineOpensAndClosesItsSteps) {
  inference::test::InferenceFixture world;
  const auto project = world.home.root() / "Shop";
  std::filesystem::create_directories(project);
  auto service = std::make_shared<CostEstimationService>(world.clock);
  EngineCostScopes scopes(service);
  auto main = std::make_shared<base::IoContextExecutor>();
  auto client = world.makeClient(service, main);
  world.stand.respond("enhanceInteraction", [](const InferenceBackend::PromptRequest&) {
    return InferenceBackend::answer(R"({"improvedPrompt":"Tap 'Log in'"})",
                                    R"({"credits":{"used":0.5,"remaining":90,"creditToDollar":0.01}})");
  });

  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt("Log in");
  auto step = model::ToolboxItem::make("TAP", tap);
  auto test = model::Test::make(base::Uuid::random(), "Login", {step}, 0);
  constexpr int kRequests = 6;
  std::atomic<bool> answered{false};
  std::atomic<int> steps{0};

  // The run: its steps open and close their scopes on the engine's thread for as long as the
  // enhancer's requests are in flight.
  base::SerialQueue engine("engine", base::SerialQueue::Thread::own);
  std::atomic<bool> runEnded{false};
  engine.post([&] {
    scopes.beginRun(*test, base::Uuid::random(), false);
    while (!answered.load() || steps.load() < 2) {
      scopes.beginStep(*step);
      (void)service->isTrackingTestRun();
      scopes.endStep(step->id());
      ++steps;
    }
    (void)scopes.finishRun(project);
    runEnded = true;
    main->stop();
  });
  // The enhancer asks from a thread of its own; each answer is booked on the main loop.
  std::thread enhancer([&] {
    for (int i = 0; i < kRequests; ++i) {
      const auto answer = client->enhanceInteraction("tap", std::nullopt, "log in", inference::InferencePlatform::iOS,
                                                     std::nullopt);
      EXPECT_EQ(answer.improvedPrompt, "Tap 'Log in'");
    }
    answered = true;
  });
  main->run();
  enhancer.join();

  EXPECT_TRUE(runEnded.load());
  EXPECT_DOUBLE_EQ(service->creditsSpent(), 0.5 * kRequests);
  // The run's record was stored whole: it reads back, one record per step the run made.
  const auto runs = CostEstimationStorage::loadTestRuns(test->id(), project);
  ASSERT_EQ(runs.size(), 1u);
  // A usage that came between the last step and the finish is the run's unattributed one.
  const auto stepRecords = std::count_if(runs[0].interactionCosts.begin(), runs[0].interactionCosts.end(),
                                         [](const auto& record) { return record.interactionType != "Unattributed"; });
  EXPECT_EQ(stepRecords, steps.load());
}

}  // namespace
}  // namespace quarnel::costs
