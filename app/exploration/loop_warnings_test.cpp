/*
 * Drives the runner's memory of loops by hand, with made-up screens in place of a device and a
 * planner. The fixture owns a host test, a synopsis store and a manual clock and lends them to the
 * runner, so a test can call one runner method and then look for the result in the host test or
 * the store. Screen keys come from hashing small images or are plain strings where the hash plays
 * no part. The cases go from counting visits, through the warning text and the list of dead ends,
 * to parked steps and edits of the step list.
 */
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::exploration {
namespace {

// Each call makes a new step, so two taps with the same prompt are still different objects; the
// removal check at the end of the file depends on that.
model::ToolboxItemPtr warningTap(const std::string& prompt) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", interaction);
}

vision::Image greyImage(int grey) { return vision::Image::fromPixels(cv::Mat(32, 32, CV_8UC4, cv::Scalar(grey, grey, grey, 255))); }

// Half white, half black: a screen other than a solid one.
vision::Image halvedImage() {
  // The rectangle selects a view onto the same pixel data, so setTo turns rows 0 to 15 white in
  // place and leaves rows 16 to 31 black.
  cv::Mat pixels(32, 32, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  pixels(cv::Rect(0, 0, 32, 16)).setTo(cv::Scalar(255, 255, 255, 255));
  return vision::Image::fromPixels(pixels);
}

// The members are built in declaration order: the store's constructor takes the clock, so the
// clock must come before it. The runner comes last and is destroyed first, while the clock it
// points to still exists.
class LoopMemory : public ::testing::Test {
 protected:
  LoopMemory() {
    // The runner locks its host test and store at each use and does not keep them alive; the
    // fixture's shared pointers do.
    runner.hostTest = test;
    runner.synopsisStore = store;
    runner.clock = &clock;
  }
  testing::TemporaryHome home;
  base::ManualClock clock{std::chrono::system_clock::now()};
  std::shared_ptr<ExplorationSynopsisStore> store = std::make_shared<ExplorationSynopsisStore>("com.example.app", 8, 8000, clock);
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Host", {}, 0);
  ExplorationRoundRunner runner;
};

TEST_F(LoopMemory, CountsAStayOnOneScreenAsOneVisit) {
  std::vector<std::int64_t> counts;
  // Repeats in a row count once, so the first three K stay at 1. L is a first visit, and coming
  // back from it makes K's second.
  for (const char* key : {"K", "K", "K", "L", "K"}) counts.push_back(runner.recordVisit(key));
  EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 1, 1, 1, 2}));
}

TEST_F(LoopMemory, FourVisitsPutTheLoopWarningIntoThePlannersText) {
  const std::string home = ExplorationRoundRunner::screenHash(greyImage(0));
  const std::string other = ExplorationRoundRunner::screenHash(halvedImage());
  std::int64_t visits = 0;
  // The screens alternate so that each return to the first one counts as a new visit: 1, 2, 3, 4
  // over the rounds. Visits 2 and 3 give the milder heads-up and visit 4 replaces it with the loop
  // warning. Text exists from the first round on, because the transition recorded just before
  // already gives the map a line.
  for (int round = 0; round < 4; ++round) {
    visits = runner.recordVisit(home);
    store->recordTransition(home, "tap back", other, false, "Home");
    runner.recordVisit(other);
    auto text = runner.revisitWarning(home, 0, visits);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("LOOP DETECTED") != std::string::npos, visits >= 4) << visits;
    EXPECT_EQ(text->find("HEADS-UP — you have returned") != std::string::npos, visits == 2 || visits == 3) << visits;
  }
  // A streak of 2 adds the no-progress paragraph; the rounds above passed 0 to keep it out.
  auto text = *runner.revisitWarning(home, 2, visits);
  // The world map's edges come first, then what is known of the screen, then the warnings.
  EXPECT_EQ(text.rfind("WORLD-MAP (learned across past sessions", 0), 0u);
  // Four recordings of the same edge are told as one line with a count. The clock is never moved
  // on, hence "just now".
  EXPECT_NE(text.find("    • \"tap back\" → another screen [↺ looped back / no progress] (seen 4×, just now)"), std::string::npos);
  EXPECT_NE(text.find("\n\nScreen: Home\n\nLOOP DETECTED — you have returned to THIS screen 4 separate times this goal;"),
            std::string::npos);
  EXPECT_NE(text.find("\n\nHEADS-UP — the last 2 action(s) made NO net progress;"), std::string::npos);
}

TEST_F(LoopMemory, SaysNothingWithoutMapOrWarnings) {
  EXPECT_EQ(runner.revisitWarning("phash:00", 1, 1), std::nullopt);
  // The streak warning does not need the map: with the store gone, a streak of 2 still yields
  // text, while a streak of 1 on a first visit gave none above.
  runner.synopsisStore.reset();
  EXPECT_NE(runner.revisitWarning("phash:00", 2, 1), std::nullopt);
}

TEST(NoGoActions, ListsEachDeadEndOnceNewestFirstWithinItsCap) {
  std::vector<inference::LastActionOutcomeDTO> history;
  history.push_back({"Tap: Help", "", "old outcome", "no-progress"});
  history.push_back({"Tap: Next", "", "moved on", "advanced-keep-going"});
  // Twelve dead ends plus the newest "Tap: Help" are more than the ten lines allowed. Newest first
  // that leaves Help and items 11 down to 3, 1 + 9 = 10, so items 2 to 0 and the oldest entry fall
  // outside. "Tap: Next" advanced and is no dead end.
  for (int i = 0; i < 12; ++i) history.push_back({"Tap: item " + std::to_string(i), "", "nothing", "stuck"});
  history.push_back({"Tap: Help", "", std::string(151, 'x'), "no-progress"});
  auto lines = ExplorationRoundRunner::noGoActions(history);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 10u);
  EXPECT_EQ(lines->front(), "Tap: Help → no-progress: " + std::string(150, 'x') + "…");
  EXPECT_EQ((*lines)[1], "Tap: item 11 → stuck: nothing");
  EXPECT_EQ(lines->back(), "Tap: item 3 → stuck: nothing");
  // Exactly 150 characters stay whole; the 151 above were cut to 150 and given an ellipsis.
  history = {{"Tap: Help", "", std::string(150, 'y'), "no-progress"}};
  EXPECT_EQ(ExplorationRoundRunner::noGoActions(history)->front(), "Tap: Help → no-progress: " + std::string(150, 'y'));
  EXPECT_EQ(ExplorationRoundRunner::noGoActions({{"a", "", "b", "advanced-keep-going"}}), std::nullopt);
}

TEST_F(LoopMemory, AParkedStepIsKeptWhenTheNextScreenDiffersAndRemovedWhenItDoesNot) {
  const auto before = greyImage(0);
  const std::string beforeKey = ExplorationRoundRunner::screenHash(before);
  // Puts the runner in the state a no-progress verdict leaves behind: the step is still in the
  // host test, and the pending record holds the screen it was run on and the words to store once
  // the next screen settles the matter.
  auto park = [&](const model::ToolboxItemPtr& step) {
    auto steps = test->toolboxItems();
    steps.push_back(step);
    test->setToolboxItems(steps);
    runner.pendingNoProgress = PendingNoProgress{step, beforeKey, before, "Tap: " + step->interaction()->prompt(),
                                                 "no-progress", "nothing moved", "try the menu"};
  };
  auto slow = warningTap("Load more");
  park(slow);
  // Another screen proves that the step worked late. It stays and counts as committed, and the
  // store receives an advancing verdict instead of the parked one, with the original outcome kept
  // behind a prefix.
  runner.resolvePendingNoProgress(ExplorationRoundRunner::screenHash(halvedImage()));
  EXPECT_FALSE(runner.pendingNoProgress);
  EXPECT_EQ(test->toolboxItems().size(), 1u);
  EXPECT_EQ(slow->runningStatus(), model::RunningStatus::success);
  EXPECT_TRUE(runner.hasCommittedStep);
  auto entry = store->entries().back();
  EXPECT_EQ(entry.screenHash, beforeKey);
  EXPECT_EQ(entry.observedActions.back().evaluatorVerdict, "advanced-keep-going");
  EXPECT_EQ(entry.observedActions.back().outcome, "Delayed effect confirmed next round: nothing moved");
  EXPECT_EQ(entry.observedActions.back().learningNote, "try the menu");

  // A missing screenshot is treated like an unchanged screen: without proof of an effect the step
  // goes. The one step left each time is the slow tap kept above.
  for (const auto& next : std::vector<std::optional<std::string>>{beforeKey, std::nullopt}) {
    auto dead = warningTap("Help");
    park(dead);
    runner.resolvePendingNoProgress(next);
    EXPECT_EQ(test->toolboxItems().size(), 1u);  // removed, whether the screen stayed or no screenshot came
    EXPECT_EQ(store->entries().back().observedActions.back().evaluatorVerdict, "no-progress");
    EXPECT_EQ(store->entries().back().observedActions.back().outcome, "nothing moved");
  }
  runner.resolvePendingNoProgress(beforeKey);  // nothing parked: nothing happens
  EXPECT_EQ(test->toolboxItems().size(), 1u);
}

TEST_F(LoopMemory, EditsTheHostTestAroundItsTiles) {
  auto first = warningTap("Sign in");
  test->setToolboxItems({first});
  auto tile = ExplorationRoundRunner::insertThinkingTile();
  // The tile goes behind the one existing step, hence index 1.
  EXPECT_EQ(runner.insertAtExplorationIndex(tile), 1u);

  // Blank text and a missing progress note leave the placeholder prompt alone, but the phase still
  // moves on to observed.
  runner.revealReasoning(tile, "  ", std::nullopt);
  // The cast is unchecked and relies on the thinking tile holding a reasoning interaction. The
  // reference is not read again once the tile has been morphed.
  auto& reasoning = static_cast<model::ExplorationReasoningInteraction&>(*tile->interaction());
  EXPECT_EQ(reasoning.prompt(), "Analyzing visuals…");
  EXPECT_EQ(reasoning.phase(), model::ExplorationPhase::observed);
  runner.revealReasoning(tile, " A login form ", "\nHalfway\n");
  EXPECT_EQ(reasoning.prompt(), "A login form\n\nHalfway");
  EXPECT_EQ(test->contentRevision(), 2);

  // The text is trimmed before it is stored and compared, so the second call finds the same wait
  // directly before the tile and adds nothing. Different text further down gets a wait of its own.
  runner.insertPrecedingWait(tile, "  Inbox shows ");
  runner.insertPrecedingWait(tile, "Inbox shows");  // the step before already waits for it
  ASSERT_EQ(test->toolboxItems().size(), 3u);
  auto& wait = static_cast<model::WaitToLoadInteraction&>(*test->toolboxItems()[1]->interaction());
  EXPECT_EQ(wait.until(), "Inbox shows");
  EXPECT_EQ(wait.totalSeconds(), 30);
  EXPECT_EQ(test->toolboxItems()[1]->title(), "WAIT UNTIL");
  // The editor shows it at once, not fading in as the planner's own steps do.
  EXPECT_TRUE(test->toolboxItems()[1]->entersWithoutMotion);
  EXPECT_FALSE(tile->entersWithoutMotion);
  runner.insertPrecedingWait(tile, "Compose shows");
  EXPECT_EQ(test->toolboxItems().size(), 4u);

  const auto id = tile->id();
  // The tile changes in place and keeps its id, so the entry already in the host test becomes the
  // tap without the list being touched.
  runner.morphTile(tile, *warningTap("Sign in"));
  EXPECT_EQ(tile->id(), id);
  EXPECT_EQ(tile->title(), "TAP");
  // The two waits and the morph together raise the revision by just one, from 2 to 3.
  EXPECT_EQ(test->contentRevision(), 3);
  ExplorationRoundRunner::removeTile(test.get(), tile);
  ASSERT_EQ(test->toolboxItems().size(), 3u);
  EXPECT_EQ(test->toolboxItems()[0], first);  // same title and prompt, another step: kept
}

}  // namespace
}  // namespace quarnel::exploration
