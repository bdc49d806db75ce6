// The live transcript: its run-record scopes, its cap, and the strip that follows it.
#include <gtest/gtest.h>

#include "app/healing/transcript_store.hpp"
#include "app/healing/transcript_strip.hpp"

namespace quarnel::healing {
namespace {

struct Transcript : ::testing::Test {
  // Time stands still until a test advances it, so end times can be compared exactly.
  base::ManualClock clock{std::chrono::system_clock::from_time_t(1'800'000'000)};
  SelfHealingTranscriptStore store{clock};

  // Returns the test's own copy, which still carries the random scope. Its id finds the stored
  // incident, but outcome, rounds and stamp have to be read from the store.
  HealingIncident begin(std::int64_t stepIndex = 0) {
    HealingIncident incident;
    incident.stepIndex = stepIndex;
    incident.runRecordScopeId = base::Uuid::random();  // the store stamps its own
    store.beginIncident(incident);
    return incident;
  }
  HealingRound addRound(const HealingIncident& incident, int steps = 0) {
    HealingRound round;
    // Counts the rounds of the newest incident, so the number is right only when `incident` is the
    // last one begun.
    round.roundNumber = static_cast<int>(store.incidents().back().rounds.size()) + 1;
    store.appendRound(round, incident.id);
    for (int i = 0; i < steps; ++i) {
      HealingStep step;
      step.dto.type = "tap";
      step.dto.title = "step " + std::to_string(i + 1);
      store.appendStep(step, round.id, incident.id);
    }
    // This copy was taken before the steps went in, so its own step list stays empty; the ids of
    // the steps must come from the store.
    return round;
  }
};

TEST_F(Transcript, StampsIncidentsWithTheInnermostScopeAndRecordsThemPerScope) {
  auto unscoped = begin();
  // The random scope set by begin() has been replaced by an empty one, as no scope is open yet.
  EXPECT_FALSE(store.incidents().back().runRecordScopeId);
  store.completeIncident(unscoped.id, HealingIncidentOutcome::exhausted(0));

  auto outer = store.beginRunRecordScope(base::Uuid::random());
  auto inner = store.beginRunRecordScope(base::Uuid::random());
  auto nested = begin(3);
  EXPECT_EQ(store.incidents().back().runRecordScopeId, inner);
  EXPECT_TRUE(store.incidentRecords(inner).empty());  // still in progress
  store.completeIncident(nested.id, HealingIncidentOutcome::healed());
  EXPECT_EQ(store.incidentRecords(inner).size(), 1u);
  EXPECT_TRUE(store.incidentRecords(outer).empty());
  // Asking without a scope returns both finished incidents, the unscoped one and the nested one.
  EXPECT_EQ(store.incidentRecords(std::nullopt).size(), 2u);
  EXPECT_EQ(store.incidentCount(3), 1);

  // Ending a scope below the top leaves the others in their order.
  auto top = store.beginRunRecordScope(base::Uuid::random());
  // The stack is outer, inner, top here, so this removes from the middle and the current scope
  // must not change.
  store.endRunRecordScope(inner);
  EXPECT_EQ(store.currentRunRecordScopeId(), top);
  // An id that was never opened leaves the stack alone.
  store.endRunRecordScope(base::Uuid::random());
  EXPECT_EQ(store.currentRunRecordScopeId(), top);
  store.endRunRecordScope(top);
  EXPECT_EQ(store.currentRunRecordScopeId(), outer);
}

TEST_F(Transcript, CompletingAndFinalizingEndIncidentsAndClearTheActiveOne) {
  auto first = begin();
  // Takes over as the active incident while the first is still open.
  auto second = begin();
  addRound(second);
  addRound(second);
  addRound(second);
  store.completeIncident(first.id, HealingIncidentOutcome::healed());
  EXPECT_EQ(store.activeIncidentId(), second.id);  // not the active one: stays
  EXPECT_TRUE(store.incidents().front().completedAt);
  auto healedAt = *store.incidents().front().completedAt;
  // Makes the second incident inactive but leaves it open, so finalizing has to reach more than
  // the active one.
  auto third = begin();
  // Without this step a rewritten end time would equal the old one, and the check on healedAt
  // could not notice it.
  clock.advance(std::chrono::seconds(5));
  store.finalizeOpenIncidents();
  EXPECT_EQ(store.incidents()[0].outcome, HealingIncidentOutcome::healed());
  EXPECT_EQ(*store.incidents()[0].completedAt, healedAt);
  // The second incident had three rounds and the third none, which gives exhausted(3) and
  // exhausted(0).
  EXPECT_EQ(store.incidents()[1].outcome, HealingIncidentOutcome::exhausted(3));
  EXPECT_EQ(store.incidents()[2].outcome, HealingIncidentOutcome::exhausted(0));
  EXPECT_EQ(store.activeIncident(), nullptr);
  (void)third;
}

TEST_F(Transcript, TrimsToTheCapOldestFirstAnOpenRunsIncidentsIncluded) {
  auto finishedRun = store.beginRunRecordScope(base::Uuid::random());
  // Steps 0 to 29 belong to the finished run; the 20 below, steps 100 to 119, fill the store to
  // exactly 50.
  for (int i = 0; i < 30; ++i) store.completeIncident(begin(i).id, HealingIncidentOutcome::exhausted(1));
  store.endRunRecordScope(finishedRun);
  store.beginRunRecordScope(base::Uuid::random());
  std::vector<base::Uuid> open;
  for (int i = 0; i < 20; ++i) {
    open.push_back(begin(100 + i).id);
    store.completeIncident(open.back(), HealingIncidentOutcome::exhausted(1));
  }
  ASSERT_EQ(store.incidents().size(), 50u);
  // One more at the cap drops step 0, so step 1 becomes the front.
  auto newest = begin(200);
  EXPECT_EQ(store.incidents().size(), 50u);
  EXPECT_EQ(store.incidents().front().stepIndex, 1);  // the oldest finished one went
  EXPECT_EQ(store.activeIncidentId(), newest.id);
  // Many more incidents of the open run: the cap holds, and the oldest go whichever run they
  // belong to, the open run's own included.
  for (int i = 0; i < 40; ++i) store.completeIncident(begin(300 + i).id, HealingIncidentOutcome::exhausted(1));
  // The 40 additions pushed out 40: the 29 left of the finished run (steps 1 to 29) and the open
  // run's first 11 (100 to 110). What remains is 111 to 119, 200 and 300 to 339, which is 9 + 1 +
  // 40 = 50.
  EXPECT_EQ(store.incidents().size(), 50u);
  EXPECT_FALSE(std::any_of(store.incidents().begin(), store.incidents().end(),
                           [&](const HealingIncident& each) { return each.id == open.front(); }));
  EXPECT_EQ(store.incidents().back().stepIndex, 339);
}

// Observers hear every intermediate change of an operation on its own, in the order of its steps:
// what each announcement shows of the transcript.
TEST_F(Transcript, EachStepOfAnOperationIsAnnouncedOnItsOwn) {
  // Fills the store before anyone subscribes, so that the next incident has to trim first and none
  // of these 50 is heard. The last of them stays active.
  for (int i = 0; i < 50; ++i) begin(i);
  const auto active = [&] { return store.activeIncidentId() ? store.activeIncidentId()->string() : "none"; };
  std::vector<std::string> heard;
  // The subscription is kept in a variable because letting go of it ends it.
  auto subscription = store.revision().subscribe([&](std::uint64_t) {
    // Null once the store is emptied, and the text then stops after the active id.
    const auto& last = store.incidents().empty() ? nullptr : &store.incidents().back();
    std::string seen = std::to_string(store.incidents().size()) + " active " + active();
    if (last) seen += std::string(" last ") + (last->completedAt ? "completed" : "open") + " " +
                      (last->outcome == HealingIncidentOutcome::healed() ? "healed" : "other");
    heard.push_back(seen);
  });
  // Read before the new incident takes over, since the first two announcements still show the old
  // id.
  const auto before = active();
  const auto newest = begin(99);
  const auto id = newest.id.string();
  store.completeIncident(newest.id, HealingIncidentOutcome::healed());
  store.reset();
  // Eight entries: three from beginning, three from completing, two from the reset. Dropping or
  // merging a changed() call in the store alters this list.
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "49 active " + before + " last open other",       // trimmed
                       "50 active " + before + " last open other",       // appended
                       "50 active " + id + " last open other",           // made active
                       "50 active " + id + " last open healed",          // its outcome
                       "50 active " + id + " last completed healed",     // its end time
                       "50 active none last completed healed",           // no longer active
                       "0 active none",                                  // emptied
                       "0 active none",                                  // the active id cleared
                   }));
}

TEST_F(Transcript, TheStripFollowsTheActiveIncidentAndShowsTheNewestFourSteps) {
  EXPECT_FALSE(TranscriptStripModel::make(store));
  auto incident = begin();
  auto preparing = *TranscriptStripModel::make(store);
  EXPECT_TRUE(preparing.preparing);
  EXPECT_EQ(preparing.title, "Self-healing — preparing…");
  EXPECT_FALSE(preparing.roundCounter);
  EXPECT_TRUE(preparing.steps.empty());

  addRound(incident, 2);
  addRound(incident, 1);
  auto round = addRound(incident, 6);
  // Refers to the stored steps, and stays valid because nothing is added to the store while it is
  // in use.
  const auto& steps = store.incidents().back().rounds.back().steps;
  store.updateStep(HealingStepStatus::failed, "nope", steps[5].id, round.id, incident.id);
  auto shown = *TranscriptStripModel::make(store);
  EXPECT_EQ(shown.title, "Self-healing…");
  EXPECT_EQ(shown.roundCounter, "Round 3/6");
  ASSERT_EQ(shown.steps.size(), 4u);
  // Six steps less the four shown gives index 2 as the first, which is titled "step 3".
  EXPECT_EQ(shown.steps.front().title, "step 3");
  EXPECT_EQ(shown.steps.back().mark, "xmark.circle.fill");
  EXPECT_EQ(store.incidents().back().rounds.back().steps[5].errorMessage, "nope");

  store.completeIncident(incident.id, HealingIncidentOutcome::healed());
  // The strip goes as soon as the active id is cleared, although the incident stays in the store
  // until the reset.
  EXPECT_FALSE(TranscriptStripModel::make(store));
  store.reset();
  EXPECT_TRUE(store.incidents().empty());
}

}  // namespace
}  // namespace quarnel::healing
