/*
 * Drives the wait with a manual clock, so a minute of waiting takes no real time and both sides of
 * a check can be probed to the millisecond. The rig records texts and endings in two lists, and
 * the tests compare them after changing the connection or advancing the loop. The first check runs
 * inside begin(), so a wait's n-th later check falls n seconds after it began.
 */
#include "app/shell/run_connection_wait.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/manual_executor.hpp"

namespace quarnel::shell {
namespace {

using injection::EventInjectionMode;
using namespace std::chrono_literals;

// A wait over a connection the test changes, on a main loop whose seconds pass on request.
struct WaitRig {
  // Declared ahead of `wait`, which refers to it and to the fields below, so they exist before the
  // wait is built and outlive it.
  testing::ManualExecutor main;
  RunConnection connection;
  std::vector<std::string> shown;
  std::vector<std::string> ends;
  RunConnectionWait wait{{.main = main,
                          .connection = [this] { return connection; },
                          .showAction = [this](const std::string& text) { shown.push_back(text); }}};

  void begin(const std::string& name = "run") {
    // The name marks which wait ended, so that endings of overlapping waits can be told apart and
    // their order compared.
    wait.begin([this, name] { ends.push_back(name + " started"); }, [this, name] { ends.push_back(name + " aborted"); },
               [this, name] { ends.push_back(name + " cancelled"); });
  }
};

RunConnection frameWith(EventInjectionMode mode, bool ready, bool available) {
  return {.hasFrame = true, .mode = mode, .agentReady = ready, .agentAvailable = available};
}

TEST(RunConnectionWaitTexts, NameWhatTheRunStillWaitsFor) {
  // Every case is an unusable connection, since the text is meant for those. A missing frame
  // outranks the agent's state: with the agent ready and no frame, the text still names the
  // simulator connection.
  struct Case {
    const char* name;
    RunConnection connection;
    int count;
    const char* text;
  } cases[] = {
      {"no frame", {}, 0, "Waiting for simulator connection\u2026 (0s)"},
      {"no frame, agent ready", {.agentReady = true}, 59, "Waiting for simulator connection\u2026 (59s)"},
      {"frame, agent ready but not available", frameWith(EventInjectionMode::xcuiTestAgent, true, false), 3,
       "Reconnecting\u2026 (3s)"},
      {"frame, agent not ready", frameWith(EventInjectionMode::adbInput, false, false), 12,
       "Establishing connection\u2026 (12s)"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(isUsable(c.connection)) << c.name;
    EXPECT_EQ(connectionWaitText(c.connection, c.count), c.text) << c.name;
  }
  EXPECT_TRUE(isUsable(frameWith(EventInjectionMode::adbInput, true, true)));
  // Input straight from the host needs no agent.
  EXPECT_TRUE(isUsable(frameWith(EventInjectionMode::cgEvent, false, false)));
  // Host input waives the agent but not the frame.
  EXPECT_FALSE(isUsable({.mode = EventInjectionMode::cgEvent}));
}

TEST(RunConnectionWait, AUsableConnectionStartsTheRunAtOnceWithoutAText) {
  WaitRig rig;
  rig.connection = frameWith(EventInjectionMode::adbInput, true, true);
  rig.begin();
  EXPECT_EQ(rig.ends, std::vector<std::string>{"run started"});
  EXPECT_TRUE(rig.shown.empty());
  EXPECT_FALSE(rig.wait.isWaiting());
}

TEST(RunConnectionWait, CountsTheSecondsUntilTheChannelIsUpThenStartsWithinASecond) {
  WaitRig rig;
  rig.connection = frameWith(EventInjectionMode::adbInput, false, false);
  rig.begin();
  EXPECT_EQ(rig.shown, std::vector<std::string>{"Establishing connection\u2026 (0s)"});
  // Checks at 0, 1 and 2 seconds each give a new count, hence three texts.
  rig.main.advance(2s);
  ASSERT_EQ(rig.shown.size(), 3u);
  EXPECT_EQ(rig.shown.back(), "Establishing connection\u2026 (2s)");
  EXPECT_TRUE(rig.ends.empty());
  rig.connection.agentReady = rig.connection.agentAvailable = true;
  // The next check is due at 3 s. This stops at 2.999 s, and the last millisecond reaches it.
  rig.main.advance(999ms);
  EXPECT_TRUE(rig.ends.empty());
  rig.main.advance(1ms);
  EXPECT_EQ(rig.ends, std::vector<std::string>{"run started"});
  // Starting writes no text, so the count of three stands.
  EXPECT_EQ(rig.shown.size(), 3u);
  // Nothing is left waiting on the loop.
  rig.main.advance(5s);
  EXPECT_EQ(rig.ends.size(), 1u);
}

// The connection is only read at the once-a-second checks: a connection that comes between two
// of them starts the run at the next one, not the moment it comes, and no more than a second on.
TEST(RunConnectionWait, AConnectionThatComesBetweenChecksStartsTheRunAtTheNextCheck) {
  WaitRig rig;
  rig.begin();
  // Checks have run at 0 and 1 s, and the connection comes at 1.3 s. Another 699 ms leads to 1.999
  // s, just short of the check at 2 s.
  rig.main.advance(1300ms);
  rig.connection = frameWith(EventInjectionMode::adbInput, true, true);
  rig.main.advance(699ms);
  EXPECT_TRUE(rig.ends.empty()) << "the connection is read at the next check";
  EXPECT_TRUE(rig.wait.isWaiting());
  rig.main.advance(1ms);
  EXPECT_EQ(rig.ends, std::vector<std::string>{"run started"});
  EXPECT_FALSE(rig.wait.isWaiting());
  rig.main.advance(5s);
  EXPECT_EQ(rig.ends.size(), 1u) << "no check is left behind";
}

TEST(RunConnectionWait, WithoutAFrameForSixtySecondsTheRunIsAbortedOnce) {
  WaitRig rig;
  rig.begin();
  // The checks from 0 to 59 s write sixty different texts. The count is then 59, one below the
  // limit, so the run is still waiting.
  rig.main.advance(59s);
  EXPECT_TRUE(rig.ends.empty());
  ASSERT_EQ(rig.shown.size(), 60u);
  EXPECT_EQ(rig.shown.front(), "Waiting for simulator connection\u2026 (0s)");
  EXPECT_EQ(rig.shown.back(), "Waiting for simulator connection\u2026 (59s)");
  // At 60 s the count equals the limit, and the abort text becomes the sixty-first entry in place
  // of a "(60s)" text.
  rig.main.advance(1s);
  EXPECT_EQ(rig.ends, std::vector<std::string>{"run aborted"});
  EXPECT_EQ(rig.shown.back(), "Test aborted: Connection not established");
  rig.main.advance(10s);
  EXPECT_EQ(rig.ends.size(), 1u);
  EXPECT_EQ(rig.shown.size(), 61u);
}

TEST(RunConnectionWait, AFrameArrivingMidWaitChangesTheTextAndAnUnchangedTextIsNotWrittenAgain) {
  WaitRig rig;
  rig.begin();
  rig.main.advance(1s);
  // An agent that is ready but not available keeps the connection unusable, so the prefix changes
  // while the count runs on from 1 to 2.
  rig.connection = frameWith(EventInjectionMode::xcuiTestAgent, true, false);
  rig.main.advance(1s);
  EXPECT_EQ(rig.shown, (std::vector<std::string>{"Waiting for simulator connection\u2026 (0s)",
                                                 "Waiting for simulator connection\u2026 (1s)",
                                                 "Reconnecting\u2026 (2s)"}));
  rig.connection.agentAvailable = true;
  rig.main.advance(1s);
  EXPECT_EQ(rig.ends, std::vector<std::string>{"run started"});
}

TEST(RunConnectionWait, ACancelEndsEveryWaitSilentlyAndALaterWaitCountsAfresh) {
  WaitRig rig;
  rig.begin("first");
  rig.main.advance(3s);
  rig.begin("second");
  rig.wait.cancel();
  EXPECT_EQ(rig.ends, (std::vector<std::string>{"first cancelled", "second cancelled"}));
  // Five texts by now: the first wait's 0 to 3 s, then the second's 0 s.
  const auto shownAtCancel = rig.shown.size();
  // Twice the limit: a wait that had survived the cancel would have written texts and aborted by
  // then.
  rig.main.advance(120s);
  EXPECT_EQ(rig.ends.size(), 2u);
  EXPECT_EQ(rig.shown.size(), shownAtCancel);
  // The same text as before the cancel is written again for the new run.
  rig.begin("third");
  EXPECT_EQ(rig.shown.back(), "Waiting for simulator connection\u2026 (0s)");
  // The last text before the cancel was also the one for 0 s, so only the reset in begin() lets
  // this one through.
  EXPECT_EQ(rig.shown.size(), shownAtCancel + 1);
}

TEST(RunConnectionWait, ASecondRunWaitingBesideTheFirstLeavesItGoing) {
  WaitRig rig;
  rig.begin("first");
  rig.main.advance(30s);
  rig.begin("second");
  // At 60 s the first wait is at its limit while the second, begun at 30 s, has counted only 30.
  rig.main.advance(30s);
  EXPECT_EQ(rig.ends, std::vector<std::string>{"first aborted"});
  rig.connection = frameWith(EventInjectionMode::cgEvent, false, false);
  // One second is enough, as the second wait's next check falls at 61 s and host input needs no
  // agent.
  rig.main.advance(1s);
  EXPECT_EQ(rig.ends, (std::vector<std::string>{"first aborted", "second started"}));
}

}  // namespace
}  // namespace quarnel::shell
