/*
 * Checks the world map store against real files, with a clock that the tests move by hand. The
 * fixture opens stores on one shared path, so opening a second store stands for a new session that
 * reads what the first one saved. Other tests call the decoder, the distance function and the
 * entry text directly. Expected planner texts are spelled out in full or as whole lines, so a
 * change of wording in the store has to be made here too.
 */
#include "app/exploration/world_map.hpp"

#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/reference_date.hpp"
#include "core/exploration_synopsis.hpp"
#include "core/wire_errors.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::exploration {
namespace {

using namespace std::chrono_literals;

// 2026-01-01 in the platform's reference seconds.
base::Date referenceDate(double seconds) {
  return base::dateFromUnixSeconds(base::kReferenceDateUnixSeconds) +
         std::chrono::duration_cast<base::Date::duration>(std::chrono::duration<double>(seconds));
}

// Chosen for their distances: kHome and kHomeOneBit differ in 1 bit, kHome and kSettings in 64,
// and kLogin is 32 bits from both kHome and kSettings. Only the first pair is within the limit of
// 8. The colours of that pair differ, to show that they play no part.
constexpr const char* kHome = "phash:0000000000000000;color:00";
constexpr const char* kHomeOneBit = "phash:0000000000000001;color:ff";
constexpr const char* kSettings = "phash:ffffffffffffffff;color:00";
constexpr const char* kLogin = "phash:00000000ffffffff;color:00";

// GoogleTest builds a new fixture for each test, so the clock starts at 800000000 every time.
// Stores keep a reference to this clock, and advancing it affects those already open.
class WorldMap : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  base::ManualClock clock{referenceDate(800000000)};
  std::filesystem::path file() const { return core::ExplorationSynopsisStore::synopsisFile("com.example.app"); }
  // Each call loads the file again, so a store opened earlier does not see what a later one
  // records.
  std::unique_ptr<ExplorationSynopsisStore> open(int entries = 8, int characters = 8000) {
    return std::make_unique<ExplorationSynopsisStore>("com.example.app", entries, characters, clock);
  }
  // Makes the folder itself because no store may have been opened yet. The temporary stream closes
  // at the end of its statement, so the text is on disk before a store reads it.
  void writeFile(const std::string& text) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  ObservedActionRecord action(std::string name, std::optional<std::string> note = std::nullopt) {
    // The values follow the declaration order of ObservedActionRecord; reordering its fields would
    // silently mix up the strings.
    return {name, "outcome of " + name, "no-progress", "because", std::move(note), referenceSeconds(clock.now())};
  }
};

TEST_F(WorldMap, LivesInTheSharedFolderNamedAfterTheBundleIdentifier) {
  ExplorationSynopsisStore store("com.acme/app:beta", 8, 8000, clock);
  // The slash and the colon each become an underscore, so the identifier yields one file name and
  // no subfolder.
  EXPECT_EQ(store.storeURL().filename(), "com.acme_app_beta.json");
  EXPECT_EQ(store.storeURL().parent_path().filename(), "explorationSynopsis");
  EXPECT_EQ(store.storeURL().parent_path().parent_path().filename(), "Quarnel");
  EXPECT_TRUE(std::filesystem::is_directory(store.storeURL().parent_path()));
  EXPECT_FALSE(std::filesystem::exists(store.storeURL()));  // nothing written at creation
}

// Observations and transitions are mixed so that the file holds optional fields both set and
// unset, quotes and a line break that need escaping, and a date with a fraction.
TEST_F(WorldMap, RoundTripsByteForByteAndCoreReadsWhatItWrites) {
  {
    auto store = open();
    store->recordObservation(kHome, std::nullopt, std::nullopt, action("tap \"Sign in\"", "slow screen"), std::nullopt);
    store->recordObservation(kLogin, "Email\nPassword", "Login form", std::nullopt, "needs a real account");
    // Finds the kHome entry already recorded and leaves it in place, so it is still first when the
    // file is reopened.
    store->recordTransition(kHome, "Tap \"Sign in\"", kLogin, true, "Home");
    // Half a second is included to show that fractions survive: the last confirmation becomes
    // 800000000 + 1.5.
    clock.advance(1500ms);
    // The key differs only in case, so it confirms the same edge and brings the count to 2. The
    // missing summary leaves "Home" as it was.
    store->recordTransition(kHome, "tap \"Sign in\"", kLogin, true, std::nullopt);
  }
  auto written = base::readFile(file());
  ASSERT_TRUE(written);
  {
    // A second store on the same path, so these entries come from the file and not from memory.
    auto reopened = open();
    ASSERT_EQ(reopened->entries().size(), 2u);
    EXPECT_EQ(reopened->entries()[0].transitions.at(0).confirmCount, 2);
    // Reading and writing again gives the same bytes.
    EXPECT_EQ(encodeSynopsisEntries(reopened->entries()), *written);
  }
  // The core reader parses the same bytes on its own, which ties the two formats together: a field
  // renamed on one side only would show up below.
  auto screens = core::ExplorationSynopsisStore::parseScreens(*written);
  ASSERT_TRUE(screens);
  ASSERT_EQ(screens->size(), 2u);
  const auto& home = (*screens)[0];
  EXPECT_EQ(home.screenHash, kHome);
  EXPECT_EQ(home.screenSummary, "Home");
  ASSERT_TRUE(home.transitions);
  ASSERT_EQ(home.transitions->size(), 1u);
  // The spelling of the first recording is kept, not the lower-case one of the second.
  EXPECT_EQ(home.transitions->at(0).actionKey, "Tap \"Sign in\"");
  EXPECT_EQ(home.transitions->at(0).confirmCount, 2);
  EXPECT_TRUE(home.transitions->at(0).leadsToProgress);
  EXPECT_DOUBLE_EQ(*home.transitions->at(0).lastConfirmed, 800000001.5);
  ASSERT_EQ(home.observedActions.size(), 1u);
  EXPECT_EQ(home.observedActions[0].outcome, "outcome of tap \"Sign in\"");
}

// The unknown "extra" key must not stop the entry from loading. The date that is filled in is the
// clock's time at opening, which is still its starting value.
TEST_F(WorldMap, FillsMissingListsAndTheMissingDateAtLoading) {
  writeFile(R"([{"screenHash":"phash:00;color:00","screenSummary":"Bare","extra":{"x":1}}])");
  auto store = open();
  ASSERT_EQ(store->entries().size(), 1u);
  EXPECT_TRUE(store->entries()[0].observedActions.empty());
  EXPECT_TRUE(store->entries()[0].transitions.empty());
  EXPECT_DOUBLE_EQ(store->entries()[0].lastTouched, 800000000);
}

// What a set-aside map's log line says: the field's path and what it should have held.
TEST(WorldMapDecoding, NamesTheFieldAndWhatItShouldHold) {
  struct Case { const char* text; std::string path, message; };
  // Several texts have more than one gap, so the order of reading matters. The record with
  // confirmCount 1.5 also lacks leadsToProgress and lastConfirmed, yet the count is reported
  // because it is read first. A null screenHash is reported as missing, not as the wrong kind.
  for (const auto& [text, path, message] : std::vector<Case>{
           {R"({})", "", "Expected an array of screens"},
           {R"([5])", "[0]", "Expected an object"},
           {R"([{}])", "[0].screenHash", "Missing key \"screenHash\""},
           {R"([{"screenHash":null}])", "[0].screenHash", "Missing key \"screenHash\""},
           {R"([{"screenHash":7}])", "[0].screenHash", "Expected a string"},
           {R"([{"screenHash":"h","screenSummary":false}])", "[0].screenSummary", "Expected a string"},
           {R"([{"screenHash":"h","lastTouched":"now"}])", "[0].lastTouched", "Expected a number"},
           {R"([{"screenHash":"h","transitions":{}}])", "[0].transitions", "Expected an array"},
           {R"([{"screenHash":"h","transitions":[{"actionKey":"a","toScreenHash":"b","confirmCount":1.5}]}])",
            "[0].transitions[0].confirmCount", "Expected a 64-bit integer"},
           {R"([{"screenHash":"h","transitions":[{"actionKey":"a","toScreenHash":"b","confirmCount":2}]}])",
            "[0].transitions[0].leadsToProgress", "Missing key \"leadsToProgress\""},
           {R"([{"screenHash":"h","transitions":[{"actionKey":"a","toScreenHash":"b","confirmCount":2,)"
            R"("leadsToProgress":1}]}])",
            "[0].transitions[0].leadsToProgress", "Expected a boolean"}}) {
    SCOPED_TRACE(text);
    try {
      decodeSynopsisEntries(text, 0);
      // Reached only when decoding did not throw; without it a text that is wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << "decoded";
    } catch (const core::DecodingError& error) {
      // The path and the message are separate: what() does not include the position.
      EXPECT_EQ(error.codingPath(), path);
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST_F(WorldMap, AnUnreadableFileLoadsEmptyAndTheFirstSaveReplacesIt) {
  // A complete entry, placed before a broken one in the third case, to show that good entries are
  // not rescued from a file that fails.
  const std::string valid = R"({"screenHash":"a","observedActions":[],"transitions":[],"lastTouched":1})";
  struct Case { const char* name; std::string text; };
  for (const auto& [name, text] : std::vector<Case>{
           {"not JSON", "[{"},
           {"not an array", R"({"screenHash":"a"})"},
           {"entry without screenHash", "[" + valid + R"(,{"lastTouched":2}])"},
           {"action without observedAt", R"([{"screenHash":"a","observedActions":[{"action":"x","outcome":"o","evaluatorVerdict":"v","reasoning":"r"}]}])"},
           {"count of the wrong kind", R"([{"screenHash":"a","transitions":[{"actionKey":"k","toScreenHash":"b","confirmCount":"2","leadsToProgress":true,"lastConfirmed":1}]}])"},
           {"summary of the wrong kind", R"([{"screenHash":"a","screenSummary":7}])"}}) {
    SCOPED_TRACE(name);
    // The case before has saved a map of its own, so each one starts from an empty folder.
    std::filesystem::remove_all(file().parent_path());
    writeFile(text);
    auto store = open();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_EQ(base::readFile(file()), text);  // untouched until the first save
    store->recordObservation(kHome, std::nullopt, "Home", std::nullopt, std::nullopt);
    // A fresh store reads the replaced file. Its single entry is the observation just made, with
    // nothing carried over from the old text.
    EXPECT_EQ(open()->entries().size(), 1u);
    // Replaced in place: nothing else is left beside the map.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1);
  }
}

TEST(ScreenHashDistance, ComparesThePerceptualPartAsHexBytes) {
  constexpr auto kFar = std::numeric_limits<std::int64_t>::max();
  struct Case { const char* a; const char* b; std::int64_t distance; };
  // The lone "phash:" pair reads as zero bytes on both sides and is at distance 0, whereas "abc"
  // has an odd length and "zz" is not hexadecimal, so those are unreadable. For "ff00" and "00ff"
  // all eight bits differ in both bytes, which makes 16.
  for (const auto& [a, b, distance] : std::vector<Case>{
           {kHome, kHomeOneBit, 1},                                  // colour parts ignored
           {"phash:0f0f;color:aa", "phash:0F0F;color:bb", 0},       // either case
           {"phash:abcd", "phash:abcdef", 8},                       // one byte longer
           {"phash:abc", "phash:abc", kFar},                        // odd length, even to itself
           {"phash:zz", "phash:00", kFar},
           {"ff00", "00ff", 16},                                    // no "phash:": the whole text
           {"phash:", "phash:", 0},
           {"x;phash:ff;color:1", "phash:fe", 1}}) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_EQ(screenHashDistance(a, b), distance);
  }
}

// The first bytes 07, 03 and 0c have 3, 2 and 2 bits set, which are their distances from zero. The
// last two tie, and the earlier one must win.
TEST_F(WorldMap, MatchesTheNearestEntryWithinEightBitsEarliestOnTies) {
  auto store = open();
  for (const char* hash : {"phash:0700000000000000", "phash:0300000000000000", "phash:0c00000000000000"})
    store->recordObservation(hash, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(store->matchingEntryIndex("phash:0000000000000000"), 1u);  // distances 3, 2, 2
  // The all-ones identity is 61, 62 and 62 bits away, well over the limit.
  EXPECT_EQ(store->matchingEntryIndex("phash:ffffffffffffffff"), std::nullopt);
}

// Contrasts the two ways of matching: by exact text for observations and by nearness for
// transitions.
TEST_F(WorldMap, ObservationsMatchExactlyAndMoveTheEntryToTheEnd) {
  auto store = open();
  store->recordObservation(kHome, "text", "Home", action("a"), std::nullopt);
  store->recordObservation(kSettings, std::nullopt, "Settings", std::nullopt, std::nullopt);
  store->recordObservation(kHome, "", "", action("b"), "");  // blanks change nothing
  ASSERT_EQ(store->entries().size(), 2u);
  // The entry was at index 0 and moved behind the settings screen when it was observed again.
  EXPECT_EQ(store->entries()[1].screenHash, kHome);
  EXPECT_EQ(store->entries()[1].screenSummary, "Home");
  EXPECT_EQ(store->entries()[1].observedOCRText, "text");
  // The blank texts are ignored, but the action of the same call is still added.
  EXPECT_EQ(store->entries()[1].observedActions.size(), 2u);
  EXPECT_FALSE(store->entries()[1].terminalBoundaryHint);
  // One bit away is the same screen for transitions, another one for observations.
  store->recordTransition(kHomeOneBit, "tap gear", kSettings, true, std::nullopt);
  // The transition came from an identity 1 bit from kHome and 63 from kSettings, so it joined the
  // kHome entry and added no new one.
  EXPECT_EQ(store->entries().size(), 2u);
  EXPECT_EQ(store->entries()[1].transitions.size(), 1u);
  store->recordObservation(kHomeOneBit, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  // The same identity given as an observation has no exact match, hence the third entry.
  EXPECT_EQ(store->entries().size(), 3u);
}

TEST_F(WorldMap, TransitionsCountUpUntilRetargetedAndKeepTheFirstKey) {
  auto store = open();
  store->recordTransition(kHome, "  Tap Gear ", kSettings, false, "Home");
  // Only the last digit differs, f against 0, which is 4 bits. The count goes to 2 and the stored
  // target stays kSettings.
  store->recordTransition(kHome, "tap gear", "phash:fffffffffffffff0", true, std::nullopt);  // 4 bits away: same target
  // Case and the trailing line break are removed before comparing, so this is the third
  // confirmation.
  store->recordTransition(kHome, "TAP GEAR\n", kSettings, true, std::nullopt);
  // `auto` makes a copy, which is why the edge is fetched again after the next recording.
  auto edge = store->entries().at(0).transitions.at(0);
  EXPECT_EQ(edge.actionKey, "  Tap Gear ");
  EXPECT_EQ(edge.confirmCount, 3);
  EXPECT_EQ(edge.toScreenHash, kSettings);
  EXPECT_TRUE(edge.leadsToProgress);
  // kLogin is 32 bits from the stored target, so the edge is pointed at it and counts from 1
  // again. No second edge appears for the same key.
  store->recordTransition(kHome, "tap gear", kLogin, false, std::nullopt);
  edge = store->entries().at(0).transitions.at(0);
  EXPECT_EQ(edge.toScreenHash, kLogin);
  EXPECT_EQ(edge.confirmCount, 1);
  EXPECT_FALSE(edge.leadsToProgress);
  EXPECT_EQ(store->entries().at(0).transitions.size(), 1u);
}

// Each of the three calls leaves out one of the required values and fills in the rest, so each
// condition is tested by itself.
TEST_F(WorldMap, ABlankKeyOrIdentityRecordsAndWritesNothing) {
  auto store = open();
  store->recordTransition(kHome, " \n\t", kSettings, true, "Home");
  store->recordTransition("", "tap", kSettings, true, "Home");
  store->recordTransition(kHome, "tap", "", true, "Home");
  EXPECT_TRUE(store->entries().empty());
  // Opening a store creates the folder but not the file, so its absence proves that none of the
  // calls saved.
  EXPECT_FALSE(std::filesystem::exists(file()));
  // An unreadable identity is far from everything: a new entry each time.
  store->recordTransition("phash:abc", "tap", kSettings, true, std::nullopt);
  store->recordTransition("phash:abc", "tap", kSettings, true, std::nullopt);
  // "abc" has an odd number of digits, so the identity does not match even itself. The excerpt
  // below finds no entry for the same reason, although both entries have an edge.
  EXPECT_EQ(store->entries().size(), 2u);
  EXPECT_EQ(store->worldMapExcerpt("phash:abc"), std::nullopt);
}

// Counts run 1, 2, 3, 4 and repeat. Actions 3, 7 and 11 have four confirmations, 2, 6 and 10 have
// three, and 1, 5 and 9 have two. The eight places go to the first two groups and to 9 and 5, and
// within a group the latest comes first.
TEST_F(WorldMap, ExcerptListsTheEightStrongestEdgesWithMarksAndAges) {
  auto store = open();
  // The only other screen with a summary. Just action 0 leads there, and with one confirmation it
  // does not reach the list, so every line shown says "another screen".
  store->recordObservation(kSettings, std::nullopt, "Settings", std::nullopt, std::nullopt);
  // Twelve edges; edge i is confirmed i % 4 + 1 times, the later ones more recently.
  for (int i = 0; i < 12; ++i) {
    clock.advance(1s);
    // Runs i % 4 + 1 times at one clock reading, so the confirmations of an edge share their date.
    // Even actions are marked as progress, odd ones as loops.
    for (int n = 0; n <= i % 4; ++n)
      store->recordTransition(kHome, "action " + std::to_string(i), i == 0 ? kSettings : kLogin, i % 2 == 0, "Home");
  }
  // The oldest edge listed, action 2, is then 1809 seconds old, still under the hour for "just
  // now".
  clock.advance(std::chrono::seconds(1800));
  auto text = store->worldMapExcerpt(kHome);
  ASSERT_TRUE(text);
  const std::string expected =
      "WORLD-MAP (learned across past sessions — MAY BE STALE if the app changed; always trust the live screen if it "
      "differs). Each edge is marked ✓ led forward (made progress) or ↺ looped back (no progress / returned you) — use "
      "these to AVOID re-taking dead-end or looping actions, and to rebase onto a forward edge when you're circling:\n"
      "  You appear to be on: Home\n"
      "  From here, past sessions found:\n"
      "    • \"action 11\" → another screen [↺ looped back / no progress] (seen 4×, just now)\n"
      "    • \"action 7\" → another screen [↺ looped back / no progress] (seen 4×, just now)\n"
      "    • \"action 3\" → another screen [↺ looped back / no progress] (seen 4×, just now)\n"
      "    • \"action 10\" → another screen [✓ led forward] (seen 3×, just now)\n"
      "    • \"action 6\" → another screen [✓ led forward] (seen 3×, just now)\n"
      "    • \"action 2\" → another screen [✓ led forward] (seen 3×, just now)\n"
      "    • \"action 9\" → another screen [↺ looped back / no progress] (seen 2×, just now)\n"
      "    • \"action 5\" → another screen [↺ looped back / no progress] (seen 2×, just now)";
  EXPECT_EQ(*text, expected);
}

TEST_F(WorldMap, ExcerptNamesKnownDestinationsAndAgesEachEdge) {
  struct Case { std::chrono::seconds ago; const char* age; };
  // One age for each label. The clock runs on from case to case, which does no harm because the
  // label depends only on the time since the edge was confirmed.
  for (const auto& [ago, age] : std::vector<Case>{{std::chrono::seconds(1800), "just now"},
                                                  {std::chrono::hours(5), "recent"},
                                                  {std::chrono::hours(48), "earlier this week"},
                                                  {std::chrono::hours(24 * 8), "a while ago — may have changed"}}) {
    SCOPED_TRACE(age);
    // Without this the edge of the previous case would be confirmed again and read "seen 2×"
    // instead of "seen once".
    std::filesystem::remove_all(file().parent_path());
    auto store = open();
    store->recordObservation(kSettings, std::nullopt, "Settings", std::nullopt, std::nullopt);
    // No summary is given for the starting screen, which brings out the general "navigated before"
    // line checked below.
    store->recordTransition(kHome, "tap gear", kSettings, true, std::nullopt);
    clock.advance(ago);
    auto text = store->worldMapExcerpt(kHome);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\n  You appear to be on a screen we've navigated before.\n"), std::string::npos);
    EXPECT_NE(text->find("    • \"tap gear\" → Settings [✓ led forward] (seen once, " + std::string(age) + ")"), std::string::npos);
  }
  // The file of the last case is still there, so this store knows kHome and kSettings.
  auto store = open();
  EXPECT_EQ(store->worldMapExcerpt(kLogin), std::nullopt);  // known screen without edges
  EXPECT_EQ(store->worldMapExcerpt("phash:00ff00ff00ff00ff"), std::nullopt);  // no screen within 8
  // Both stored screens are 32 bits away. That is too far for the excerpt, but the summary has no
  // such limit.
  EXPECT_TRUE(store->screenSummary("phash:00ff00ff00ff00ff"));  // still describes the nearest
}

// Builds the entry by hand, so no store or file is involved.
TEST_F(WorldMap, EntryTextListsTheLastThreeActionsWithNotes) {
  SynopsisEntry entry;
  entry.screenHash = kHome;
  entry.screenSummary = "Home";
  // The cut at 160 characters keeps the 150 plain letters and ten accented ones. Counting bytes
  // would keep only five of the accented ones.
  entry.observedOCRText = std::string(150, 'a') + "ééééééééééééééé";  // 165 characters, 180 bytes
  // Set but empty, which prints the label with nothing after it.
  entry.terminalBoundaryHint = "";
  // Five actions, of which the third to fifth are shown. The note sits on the fourth so that it
  // falls among them, and it follows its action on an indented line.
  for (int i = 1; i <= 5; ++i)
    entry.observedActions.push_back({"a" + std::to_string(i), "o" + std::to_string(i), "v", "r",
                                     i == 4 ? std::optional<std::string>("remember") : std::nullopt, 0});
  EXPECT_EQ(entry.excerptText(), "Screen: Home\n"
                                 "Visible text snippet: " + std::string(150, 'a') + "éééééééééé\n"
                                 "Terminal boundary hint: \n"
                                 "  • Tried \"a3\" → v (o3)\n"
                                 "  • Tried \"a4\" → v (o4)\n"
                                 "    note: remember\n"
                                 "  • Tried \"a5\" → v (o5)");
  EXPECT_EQ(SynopsisEntry{}.excerptText(), "");
}

// The helper records one screen per length, asks for the summary near kHome, and returns the
// lengths of the texts that were taken.
TEST_F(WorldMap, SummaryKeepsTheNearestEntriesWithinTheCharacterBudget) {
  auto summaryOf = [&](std::vector<std::size_t> lengths, int maxEntries = 8) {
    std::filesystem::remove_all(file().parent_path());
    auto store = open(maxEntries, 8000);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      char hash[32];
      // One less than a power of two has its lowest i bits set: i = 2 gives 3, two bits from
      // kHome. The screens are thus ranked in the order of the list.
      std::snprintf(hash, sizeof hash, "phash:%016llx", (1ull << i) - 1);  // i bits from kHome
      // "Screen: " plus the summary: the text's length is the given one.
      store->recordObservation(hash, std::nullopt, std::string(lengths[i] - 8, 'x'), std::nullopt, std::nullopt);
    }
    auto text = store->screenSummary(kHome);
    std::vector<std::size_t> taken;
    if (!text) return taken;
    // Cuts the joined text at its blank lines. The summaries consist of "x" alone, so a blank line
    // can only be a separator.
    std::size_t start = 0;
    while (true) {
      auto end = text->find("\n\n", start);
      taken.push_back((end == std::string::npos ? text->size() : end) - start);
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return taken;
  };
  // The nearest text is kept although it exceeds the budget by itself, and after it the short one
  // no longer fits.
  EXPECT_EQ(summaryOf({9000, 10}), (std::vector<std::size_t>{9000}));
  EXPECT_EQ(summaryOf({5000, 4000}), (std::vector<std::size_t>{5000}));
  // Exactly 8000 in total still fits; the two line breaks between the texts do not count.
  EXPECT_EQ(summaryOf({5000, 3000}), (std::vector<std::size_t>{5000, 3000}));
  // Here the limit on entries decides, long before the budget would.
  EXPECT_EQ(summaryOf({10, 20, 30}, 2), (std::vector<std::size_t>{10, 20}));
  // Reopens the file that the last helper call left, to show that the nullopt below comes from the
  // removed folder.
  EXPECT_EQ(open()->screenSummary(kHome).has_value(), true);
  std::filesystem::remove_all(file().parent_path());
  EXPECT_EQ(open()->screenSummary(kHome), std::nullopt);
}

// Both identities are one bit from kHome, and the store shows a single entry, so only the winner
// appears. The older one was recorded first; if position decided the tie, it would win.
TEST_F(WorldMap, SummaryBreaksDistanceTiesByTheMostRecentlyTouched) {
  auto store = open(1, 8000);
  store->recordObservation("phash:0000000000000001", std::nullopt, "older", std::nullopt, std::nullopt);
  clock.advance(10s);
  store->recordObservation("phash:0000000000000002", std::nullopt, "newer", std::nullopt, std::nullopt);
  EXPECT_EQ(store->screenSummary(kHome), "Screen: newer");
}

}  // namespace
}  // namespace quarnel::exploration
