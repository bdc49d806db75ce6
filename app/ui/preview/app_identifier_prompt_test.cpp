#include "app/ui/preview/app_identifier_prompt.hpp"

#include <gtest/gtest.h>

#include "testing/manual_executor.hpp"

namespace quarnel::ui::preview {
namespace {

using injection::EventInjectionMode;

// The engine's strand and the main executor as two queues the test runs by hand; what the
// engine was asked is written down in order.
struct Settling : ::testing::Test {
  quarnel::testing::ManualExecutor main, engine;
  EventInjectionMode mode = EventInjectionMode::adbInput;
  std::optional<std::string> known;
  bool scheduled = false;
  std::vector<std::string> calls;
  int proceeded = 0;
  RunAppSettling settling{{
      .main = main,
      .activeMode = [this] { return mode; },
      .onEngine = [this](std::function<void()> work) { engine.post(std::move(work)); },
      .resolveTargetBundleID =
          [this] {
            calls.push_back("resolve");
            return known;
          },
      .setTarget = [this](const std::string& id) { calls.push_back("setTarget " + id); },
      .pushConfiguredApp = [this](const std::string& entry) { calls.push_back("push " + entry); },
      .isScheduledExecution = [this] { return scheduled; },
  }};
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Checkout", {}, 0);

  void settle() {
    settling.settle(test, [this] { ++proceeded; });
  }
  // Both queues until neither has work.
  void drain() {
    for (int i = 0; i < 4; ++i) {
      engine.runDue();
      main.runDue();
    }
  }
};

TEST_F(Settling, AnAppTheSystemKnowsBecomesTheTargetWithoutAsking) {
  known = "com.shop.app";
  settle();
  drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"resolve", "setTarget com.shop.app"}));
  EXPECT_FALSE(settling.isPrompting.value());
  EXPECT_EQ(proceeded, 1);
}

TEST_F(Settling, NothingIsSettledForHostEventsOrATestThatOpensItsApp) {
  mode = EventInjectionMode::cgEvent;
  settle();
  EXPECT_EQ(proceeded, 1);  // at once
  mode = EventInjectionMode::adbInput;
  test->setAutoScaffold(true);
  settle();
  EXPECT_EQ(proceeded, 2);
  drain();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(settling.isPrompting.value());
}

TEST_F(Settling, AScheduledExecutionStartsWithoutAsking) {
  scheduled = true;
  settle();
  drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"resolve"}));
  EXPECT_FALSE(settling.isPrompting.value());
  EXPECT_EQ(proceeded, 1);
}

TEST_F(Settling, TheTestersAnswerIsPushedTrimmedBeforeTheRunStarts) {
  struct Case {
    const char* name;
    std::function<void(RunAppSettling&)> press;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      {"an entry", [](RunAppSettling& s) { s.submit("  com.corner.shop\n"); }, {"resolve", "push com.corner.shop"}},
      {"only white space", [](RunAppSettling& s) { s.submit(" \n\t"); }, {"resolve"}},
      {"skip", [](RunAppSettling& s) { s.skip(); }, {"resolve"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    proceeded = 0;
    settle();
    drain();
    ASSERT_TRUE(settling.isPrompting.value()) << c.name;
    EXPECT_EQ(proceeded, 0) << c.name;  // the run waits on the prompt
    c.press(settling);
    EXPECT_FALSE(settling.isPrompting.value()) << c.name;
    drain();
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(proceeded, 1) << c.name;
    // A second press finds nothing waiting: the run is resumed once.
    settling.skip();
    drain();
    EXPECT_EQ(proceeded, 1) << c.name;
  }
}

TEST_F(Settling, ASecondPromptLetsTheFirstRunGoOnWithoutAnAnswer) {
  settle();
  drain();
  settle();
  drain();
  EXPECT_EQ(proceeded, 1);
  EXPECT_TRUE(settling.isPrompting.value());
  settling.submit("Maps");
  drain();
  EXPECT_EQ(proceeded, 2);
  EXPECT_EQ(calls.back(), "push Maps");
}

}  // namespace
}  // namespace quarnel::ui::preview
