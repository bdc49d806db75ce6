/*
 * Exercises the visual memory store against rendered screens, real files under a temporary home
 * and a clock that is set by hand. The fixture builds the file manager, clock and store and points
 * the store at a project folder. Most tests then follow one path: render a screen, derive a memory
 * from its pixels, spoil or keep one part of it, and ask the store whether it still matches. The
 * others write through the store or straight to disk, then check which bucket file exists, loads
 * or is gone. Sizes matter throughout, because width divided by height picks the folder in which a
 * record is written and looked for.
 */
#include "app/automation/visual_brain_service.hpp"

#include <chrono>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/projects/project_file_manager.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/recognition.hpp"
#include "base/reference_date.hpp"
#include "app/vision/vision_records.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"
#include "base/sha256.hpp"
#include "testing/screen_render/screen_render.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using vision::PerceptualHashService;

// The button's pixel box here and kButton describe the same rectangle, so moving one without the
// other makes the hashes and label reads cover the wrong area. At 540 by 1200 the ratio is 0.45,
// the same bucket as the 1080 by 2400 used for most records.
vision::Image loginScreen(const std::string& label = "Log In") {
  testing::Screen screen;
  screen.width = 540;
  screen.height = 1200;
  screen.elements.push_back({"Welcome back", {40, 200, 460, 80}, testing::ElementShape::none});
  screen.elements.push_back({label, {70, 900, 400, 110}, testing::ElementShape::roundedRectangle, {230, 236, 245}, {20, 20, 20}, 44});
  return *vision::ImageUtils::imageFromData(testing::renderScreen(screen).png);
}

// The button's box, normalised.
const base::NormalizedRect kButton{70.0 / 540, 900.0 / 1200, 400.0 / 540, 110.0 / 1200};

class VisualBrainTest : public ::testing::Test {
 protected:
  // Runs after all members are built, so the store exists by the time its folder is set. Setting
  // it creates nothing on disk, which a later test relies on.
  VisualBrainTest() { brain.setMemoryBaseURL(project); }

  // Hashes and colours are taken from the same region of the given screen, so the memory matches
  // that screen with zero differing bits until a test changes a field. The point is the button's
  // centre: x is (70 + 200) / 540 = 0.5 and y is (900 + 55) / 1200, about 0.796. Without ocrText
  // there is no label to read again.
  BrainMemorizedAction tapMemory(const vision::Image& screen, std::optional<std::string> ocrText = {}) {
    BrainMemorizedAction memory;
    memory.description = "Log In";
    memory.normalizedCoordinate = {kButton.midX(), kButton.midY()};
    memory.contourBbox = kButton;
    memory.ocrText = std::move(ocrText);
    memory.deviceResolution = {1080, 2400};
    memory.recordedAt = clock.now();
    memory.pHash = PerceptualHashService::pHash64(screen, kButton);
    memory.pHashBbox = kButton;
    memory.colorHash = PerceptualHashService::colorHash(screen, kButton);
    return memory;
  }

  // Declaration order is construction order: project is computed from home, and the store keeps
  // references to files and clock, so it has to come after them and be destroyed before them.
  testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  // A whole second that stands still, so a time stamped by the store can be compared for equality
  // after its trip through JSON.
  base::ManualClock clock{std::chrono::system_clock::from_time_t(1'800'000'000)};
  VisualBrainService brain{files, clock, vision::makeTesseractRecognizer()};
};

// Worked case: 2556 / 1179 is about 2.168, or 43.4 steps of 0.05, which rounds to 43 steps and
// gives "ar215". The last row has two positive sides whose quotient overflows to infinity, so
// checking the sides alone would not be enough. NaN fails any comparison with zero and lands in
// the same fallback.
TEST(VisualMemoryLayout, AspectBucketsRoundToFiveHundredths) {
  struct Case {
    double width, height;
    const char* bucket;
  };
  for (auto [width, height, bucket] : std::vector<Case>{{1179, 2556, "ar045"},
                                                        {1080, 2400, "ar045"},
                                                        {1290, 2796, "ar045"},
                                                        {2556, 1179, "ar215"},
                                                        {1024, 1366, "ar075"},
                                                        {2048, 2732, "ar075"},
                                                        {1668, 2388, "ar070"},
                                                        {1, 1, "ar100"},
                                                        {0, 2400, "ar000"},
                                                        {1080, 0, "ar000"},
                                                        {std::nan(""), 10, "ar000"},
                                                        {1e300, 1e-300, "ar000"}}) {
    SCOPED_TRACE(bucket);
    EXPECT_EQ(VisualBrainService::aspectBucket(width, height), bucket);
  }
}

TEST_F(VisualBrainTest, FilesEachMemoryUnderItsKindBucketAndKeyPrefix) {
  const std::string key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log In");
  // The description is hashed as typed, so a change of case alone makes a different memory.
  EXPECT_EQ(key, base::sha256Hex("tap_Log In"));
  EXPECT_NE(key, VisualBrainService::actionMemoryKey(BrainActionType::tap, "log in"));
  // The file name takes the first 32 of the 64 hex digits. A ratio of 0.46 is 9.2 steps of 0.05
  // and so falls to 0.45.
  EXPECT_EQ(brain.actionFileURL(key, VisualBrainService::aspectBucket(0.46, 1)),
            project / "visual_brain" / "actions" / "ar045" / (key.substr(0, 32) + ".json"));
  // Two lists with the same description stay apart when the "until" text or the region differs,
  // since all three go into the hashed text.
  EXPECT_NE(scrollListMemoryKey("feed", "Settings", "content"), scrollListMemoryKey("feed", "Help", "content"));
  EXPECT_NE(scrollListMemoryKey("feed", "Settings", "content"), scrollListMemoryKey("feed", "Settings", "all"));
  EXPECT_EQ(scrollListMemoryKey("a", "b", "c"), base::sha256Hex("scrollList_v2_a_b_c"));

  // A store with no folder set must drop writes and load nothing. The final check also shows that
  // neither this store nor the fixture's has created the projects folder.
  VisualBrainService unset{files, clock, nullptr};
  EXPECT_EQ(unset.actionFileURL(key, "ar045"), std::nullopt);
  unset.recordAssert(assertMemoryKey("x"), "x", true, nullptr, 1080, 2400);
  EXPECT_EQ(unset.loadScrollBounds("k", 1080, 2400), std::nullopt);
  EXPECT_FALSE(fs::exists(home.root() / "Projects"));
}

TEST_F(VisualBrainTest, RecordsRoundTripExactlyAndAreReplacedWhole) {
  auto screen = loginScreen();
  const std::string key = scrollListMemoryKey("feed", "", "content");
  brain.recordScrollBounds(key, "feed", "", {0, 0.1, 1, 0.8}, 1080, 2400, "content", false, "itemScan",
                           std::vector<std::string>{"Milk"}, &screen);
  brain.markScrollBoundsValidated(key, 1080, 2400);
  ASSERT_TRUE(brain.loadScrollBounds(key, 1080, 2400)->validated);

  // The second record has no screenshot and follows a validated one. A merge instead of a
  // replacement would let the old hash and the validated flag survive, vouching for bounds that
  // were never checked.
  brain.recordScrollBounds(key, "feed", "", {0, 0.2, 1, 0.7}, 1080, 2400, "content", true, std::nullopt, std::nullopt,
                           nullptr);
  auto loaded = brain.loadScrollBounds(key, 1080, 2400);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->listBounds, (base::NormalizedRect{0, 0.2, 1, 0.7}));
  EXPECT_FALSE(loaded->validated);
  EXPECT_FALSE(loaded->pHash);
  // The lock file lies beside the record and stays there, yet it must not be counted as a memory
  // of the key.
  EXPECT_EQ(VisualBrainService::memoryFiles(key, "scroll_lists", project).size(), 1u);
  EXPECT_TRUE(fs::exists(brain.scrollBoundsFileURL(key, "ar045")->string() + ".lock"));

  // Seconds since 2001 with a fraction, and the largest 64-bit hash written exactly.
  BrainMemorizedAction action = tapMemory(screen, "Log In");
  // A double cannot hold this value: it would round up to 18446744073709551616, so the hash has to
  // stay an unsigned integer all the way through writing and parsing.
  action.pHash = std::numeric_limits<std::uint64_t>::max();
  // A channel mean written as the 32-bit float it is.
  action.colorHash = PerceptualHashService::ColorHash{1, 2, 3, 130545.0f / 1024, 0.5f, 255.0f};
  // 130545 / 1024 is 127.4853515625. The shortest text that restores the 32-bit float is
  // 127.48535, while widening to double first would write all the digits.
  EXPECT_NE(base::writeJson(toJson(action)).find(R"("dcR":127.48535,)"), std::string::npos);
  action.recordedAt = base::Date(std::chrono::seconds(base::kReferenceDateUnixSeconds) + std::chrono::milliseconds(500));
  auto json = nlohmann::json::parse(base::writeJson(toJson(action)));
  EXPECT_EQ(json["recordedAt"].get<double>(), 0.5);
  EXPECT_EQ(json["normalizedCoordinate"].size(), 2u);
  EXPECT_NE(base::writeJson(toJson(action)).find("18446744073709551615"), std::string::npos);
  EXPECT_EQ(brainMemorizedActionFromJson(json), action);
}

// Each case copies the good record and spoils one field, so a load that succeeds points at that
// field's check. The file is written directly because the store itself would not produce such
// content.
TEST_F(VisualBrainTest, UnreadableRecordsCountAsNoMemory) {
  auto screen = loginScreen();
  const std::string key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log In");
  auto good = toJson(tapMemory(screen));
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
  };
  // 1.5e19 fits in 64 unsigned bits, so it must be refused for being a floating-point number, not
  // for its range. A plain conversion of -1 would wrap to the largest hash.
  for (const auto& [name, spoil] : std::vector<Case>{
           {"unknown action type", [](nlohmann::json& j) { j["actionType"] = "swipe"; }},
           {"missing description", [](nlohmann::json& j) { j.erase("description"); }},
           {"hash through a double", [](nlohmann::json& j) { j["pHash"] = 1.5e19; }},
           {"negative hash", [](nlohmann::json& j) { j["pHash"] = -1; }},
           {"point of three", [](nlohmann::json& j) { j["normalizedCoordinate"] = {0.1, 0.2, 0.3}; }},
       }) {
    SCOPED_TRACE(name);
    auto spoilt = good;
    spoil(spoilt);
    files.createDirectory(brain.actionFileURL(key, "ar045")->parent_path());
    base::writeFileAtomically(*brain.actionFileURL(key, "ar045"), base::writeJson(spoilt));
    EXPECT_EQ(brain.loadAction(key, 1080, 2400), std::nullopt);
  }
  base::writeFileAtomically(*brain.actionFileURL(key, "ar045"), "{not json");
  EXPECT_EQ(brain.loadAction(key, 1080, 2400), std::nullopt);
  // Marking has to read the record before it can change it, so an unreadable file must keep its
  // bytes and an absent one must not appear.
  brain.markActionValidated(key, 1080, 2400);
  EXPECT_EQ(base::readFile(*brain.actionFileURL(key, "ar045")), "{not json");  // left as it was

  brain.markActionValidated(VisualBrainService::actionMemoryKey(BrainActionType::tap, "other"), 1080, 2400);
  EXPECT_EQ(VisualBrainService::memoryFiles(VisualBrainService::actionMemoryKey(BrainActionType::tap, "other"), "actions", project).size(), 0u);
}

// With the colour hash and the label absent, the perceptual hash alone decides. XOR flips exactly
// the bits set in the mask: 0x3F has six, equal to kMaxDifferingHashBits, and 0x7F has seven. A
// memory with no hash is refused, because nothing ties it to the screen.
TEST_F(VisualBrainTest, TapMatchAllowsSixDifferingBitsButNotSeven) {
  auto screen = loginScreen();
  auto memory = tapMemory(screen);
  memory.colorHash.reset();
  const std::uint64_t current = *memory.pHash;
  memory.pHash = current ^ 0x3FULL;  // six bits
  EXPECT_TRUE(brain.matchAction(memory, screen));
  memory.pHash = current ^ 0x7FULL;  // seven bits
  EXPECT_FALSE(brain.matchAction(memory, screen));
  memory.pHash.reset();
  EXPECT_FALSE(brain.matchAction(memory, screen));
}

// An absent colour hash skips the gate, but one that is present with a mean missing fails it.
// Treating the incomplete hash like the absent one would let the tap through unchecked.
TEST_F(VisualBrainTest, ColourGateNeedsAllThreeMeans) {
  auto screen = loginScreen();
  auto memory = tapMemory(screen);
  ASSERT_TRUE(brain.matchAction(memory, screen));
  memory.colorHash->dcG.reset();
  EXPECT_FALSE(brain.matchAction(memory, screen));
  memory.colorHash.reset();
  EXPECT_TRUE(brain.matchAction(memory, screen));
}

TEST_F(VisualBrainTest, RememberedLabelMustStillReadInTheRegion) {
  auto screen = loginScreen();
  struct Case {
    std::string stored;
    bool matches;
  };
  // An empty stored label asks for no reading and passes. The reverse is refused below: an empty
  // reading is contained in any label, so it needs its own check before the containment test.
  for (const auto& [stored, matches] : std::vector<Case>{{"Log In", true}, {" log in\n", true}, {"", true}, {"Sign Up", false}}) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(brain.matchAction(tapMemory(screen, stored), screen).has_value(), matches);
  }
  EXPECT_TRUE(VisualBrainService::ocrTextMatches("Log In", " log in"));
  EXPECT_TRUE(VisualBrainService::ocrTextMatches("Log In", "Log In now"));
  EXPECT_FALSE(VisualBrainService::ocrTextMatches("Log In", ""));
  // Nothing read in a region that cannot be cut out: no match.
  auto memory = tapMemory(screen, "Log In");
  // Normalised coordinates run from 0 to 1, so a region starting at 2 lies wholly outside the
  // image.
  EXPECT_EQ(brain.recognizeText(screen, {2, 2, 0.1, 0.1}), std::nullopt);
  memory.pHashBbox = base::NormalizedRect{2, 2, 0.1, 0.1};
  EXPECT_FALSE(brain.matchAction(memory, screen));
}

// The region is read as it is: text beside it on the screen is not read with it.
TEST_F(VisualBrainTest, ReadsTheRegionAloneNotTheTextBesideIt) {
  auto screen = loginScreen();
  const base::NormalizedRect title{40.0 / 540, 200.0 / 1200, 460.0 / 540, 80.0 / 1200};
  // The title ends at pixel row 280 and this region runs from 285 to 445, well above the button at
  // 900. It is blank, so a title word here could come only from pixels outside the cut.
  const base::NormalizedRect belowTitle{40.0 / 540, 285.0 / 1200, 460.0 / 540, 160.0 / 1200};
  auto read = brain.recognizeText(screen, title);
  ASSERT_TRUE(read);
  EXPECT_NE(base::lowercased(*read).find("welcome"), std::string::npos) << *read;
  auto below = brain.recognizeText(screen, belowTitle);
  // No result and an empty result both pass, and the text is dereferenced for the message only on
  // failure, when there must be one. Leaving out the first letter tolerates a misread capital.
  EXPECT_EQ(below.value_or("").find("elcome"), std::string::npos) << *below;
}

// The hash region is stored apart from the point, so the memory still matches and the point is
// then clamped axis by axis: 1.7 becomes 1 and -3 becomes 0.
TEST_F(VisualBrainTest, StoredCoordinatesNeverLeaveTheScreen) {
  auto screen = loginScreen();
  auto memory = tapMemory(screen);
  memory.normalizedCoordinate = {1.7, -3};
  EXPECT_EQ(brain.matchAction(memory, screen), (base::NormalizedPoint{1, 0}));
}

// The lines are made by hand, so this does not depend on the recogniser. A missing text gives no
// answer, not false: the remembered outcome no longer applies, which says nothing about whether
// the assertion fails. With no required text the empty line list does not matter.
TEST_F(VisualBrainTest, AssertRecallNeedsTheQuotedTextOnScreen) {
  auto screen = loginScreen();
  const std::string key = assertMemoryKey("'Welcome' is shown");
  brain.recordAssert(key, "'Welcome' is shown", true, &screen, screen.pixelWidth(), screen.pixelHeight());
  auto memory = brain.loadAssert(key, screen.pixelWidth(), screen.pixelHeight());
  ASSERT_TRUE(memory && memory->pHash);
  std::vector<vision::OCRResult> lines(1);
  lines[0].text = "WELCOME BACK";
  EXPECT_EQ(brain.recallAssert(*memory, screen, "Welcome", lines), true);
  EXPECT_EQ(brain.recallAssert(*memory, screen, "Goodbye", lines), std::nullopt);
  EXPECT_EQ(brain.recallAssert(*memory, screen, std::nullopt, {}), true);
  memory->pHash.reset();
  EXPECT_EQ(brain.recallAssert(*memory, screen, std::nullopt, {}), std::nullopt);
}

TEST_F(VisualBrainTest, EditorsFindAndClearEveryBucket) {
  const std::string key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log In");
  EXPECT_FALSE(VisualBrainService::hasStoredActions(project));
  EXPECT_FALSE(VisualBrainService::clearActionMemory(BrainActionType::tap, "Log In", project));
  const fs::path actions = project / "visual_brain" / "actions";
  fs::create_directories(actions / "ar045");
  // Neither file counts as a stored action: one ends in ".lock", and the other's extension differs
  // in case from ".json".
  base::writeFileAtomically(actions / "ar045" / "a.json.lock", "");
  base::writeFileAtomically(actions / "ar045" / "b.JSON", "{}");
  EXPECT_FALSE(VisualBrainService::hasStoredActions(project));

  auto screen = loginScreen();
  auto memory = tapMemory(screen);
  brain.recordAction(key, memory);
  // 2048 / 2732 is about 0.75, so the same key gets a second file in "ar075". The bucket comes
  // from the record's own resolution, as recordAction takes no size.
  memory.deviceResolution = {2048, 2732};
  brain.recordAction(key, memory);
  // Placed directly in the kind folder, outside any bucket. Together with the two recorded files
  // it makes three, and it has to be listed first.
  base::writeFileAtomically(actions / (key.substr(0, 32) + ".json"), "{}");
  EXPECT_TRUE(VisualBrainService::hasStoredActions(project));
  auto found = VisualBrainService::memoryFiles(key, "actions", project);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found.front(), actions / (key.substr(0, 32) + ".json"));
  EXPECT_TRUE(VisualBrainService::clearActionMemory(BrainActionType::tap, "Log In", project));
  EXPECT_TRUE(VisualBrainService::memoryFiles(key, "actions", project).empty());

  brain.recordAssert(assertMemoryKey("ok"), "ok", true, nullptr, 1080, 2400);
  EXPECT_TRUE(VisualBrainService::clearAssertMemory("ok", project));
  // The first call removed the file, so a repeat reports that nothing was removed.
  EXPECT_FALSE(VisualBrainService::clearAssertMemory("ok", project));
}

TEST_F(VisualBrainTest, ForgettingRemovesOnlyThatBucketsFile) {
  const std::string key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log In");
  auto memory = tapMemory(loginScreen());
  brain.recordAction(key, memory);
  // This size leads to "ar075", where the key has no file, so the record in "ar045" must remain.
  brain.forgetAction(key, 2048, 2732);
  EXPECT_TRUE(brain.loadAction(key, 1080, 2400));
  brain.markActionValidated(key, 1080, 2400);
  auto validated = brain.loadAction(key, 1080, 2400);
  EXPECT_EQ(validated->validated, true);
  EXPECT_EQ(validated->validatedAt, clock.now());
  brain.forgetAction(key, 1080, 2400);
  EXPECT_FALSE(brain.loadAction(key, 1080, 2400));
}

}  // namespace
}  // namespace quarnel::automation
