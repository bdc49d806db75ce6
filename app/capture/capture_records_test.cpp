/*
 * Pins the saved form of capture records: the exact text of the session file, what decoding
 * accepts or refuses, and the folder and frame names. Most tests build a CaptureSession by hand or
 * through makeSession, pass it through encodeSessionFile or decodeSessionFile, and compare the
 * result with literals. Tests whose result depends on local time pin the zone first. The last test
 * is separate and checks the spring curve against known values.
 */
#include "app/capture/capture_records.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "app/capture/testing/capture_fixtures.hpp"

namespace quarnel::capture {
namespace {

using namespace std::chrono_literals;
using testing::PinnedTimeZone;

// The parse result is dereferenced unchecked, so pass only well-formed timestamps.
base::Date at(const char* iso) { return *base::parseIso8601(iso); }

// The comparison is byte for byte, so it also fixes the spacing around colons, the blank line
// inside an empty array and the escaped slash. Optional fields that are unset leave no key behind.
TEST(CaptureSessionFile, NewSessionWritesOnlyTheRequiredKeysInSortedOrder) {
  CaptureSession session;
  session.id = *base::Uuid::parse("1A2B3C4D-0000-4000-8000-000000000001");
  session.testId = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00");
  session.testName = "Log in/out";
  session.startTime = at("2025-03-14T08:26:53Z");
  EXPECT_EQ(encodeSessionFile(session),
            "{\n"
            "  \"finalStatus\" : \"inProgress\",\n"
            "  \"frames\" : [\n\n  ],\n"
            "  \"id\" : \"1A2B3C4D-0000-4000-8000-000000000001\",\n"
            "  \"startTime\" : \"2025-03-14T08:26:53Z\",\n"
            "  \"testId\" : \"0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00\",\n"
            "  \"testName\" : \"Log in\\/out\"\n"
            "}");
}

TEST(CaptureSessionFile, RoundTripsEveryFieldAndDropsFractionsOfSeconds) {
  PinnedTimeZone zone("Australia/Adelaide");
  // The extra 900 ms tells truncation from rounding: 08:26:53.9 has to come back as 08:26:53,
  // while rounding would give 08:26:54.
  auto session = testing::makeSession(at("2025-03-14T08:26:53Z") + 900ms);
  session.endTime = at("2025-03-14T08:27:10Z");
  session.finalStatus = CaptureSessionStatus::failed;
  session.videoFileName = "recording.mp4";
  session.capturePausedStreamFamine = true;
  // One range has an end and one is still open, so both forms of the optional end go through the
  // file. The two touches below do the same for the end coordinates.
  session.videoRanges = std::vector<CaptureVideoRange>{{"A/B/recording.mp4", 0, 1.5}, {"A/B/recording-2.mp4", 0, {}}};
  session.frames.push_back({base::Uuid::random(), at("2025-03-14T08:26:54Z"), 0, "Tap Login", "Tap the login button",
                            CapturedFrameStatus::beforeStep, "frame_0001_beforeStep.jpg",
                            std::vector<CapturedTouch>{{0.5, 0.25, {}, {}}, {0.1, 0.2, 0.3, 0.4}}});
  // Computed from the start time that still has its fraction. The decoded record must give the
  // same name, or a reader could not get from the record back to its folder.
  const std::string folderBefore = session.folderName();

  auto decoded = decodeSessionFile(encodeSessionFile(session));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->startTime, at("2025-03-14T08:26:53Z"));
  EXPECT_EQ(decoded->folderName(), folderBefore);
  auto expected = session;
  expected.startTime = at("2025-03-14T08:26:53Z");
  EXPECT_EQ(*decoded, expected);
  EXPECT_EQ(encodeSessionFile(session).find("capturePausedLowDisk"), std::string::npos);  // never written false
}

TEST(CaptureSessionFile, RejectsIncompleteRecordsAndIgnoresUnknownKeys) {
  const std::string frame =
      R"({"id":"1A2B3C4D-0000-4000-8000-000000000002","timestamp":"2025-03-14T08:26:54Z","stepIndex":0,)"
      R"("stepTitle":"t","stepDescription":"d","status":"afterStep","imageFileName":"f.jpg"})";
  // The frames argument is the whole key with its trailing comma, so an empty string removes the
  // key. The extra argument goes just before the closing brace and therefore starts with a comma.
  auto file = [&](std::string frames, std::string status = "completed", std::string start = "2025-03-14T08:26:53Z",
                  std::string extra = "") {
    return R"({"id":"1A2B3C4D-0000-4000-8000-000000000001","testId":"0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00",)"
           R"("testName":"n","startTime":")" + start + R"(",)" + frames + R"("finalStatus":")" + status + "\"" +
           extra + "}";
  };
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  std::string badIndex = frame;
  // 13 is the length of the replaced text, quotes and digit included.
  badIndex.replace(badIndex.find("\"stepIndex\":0"), 13, "\"stepIndex\":0.5");
  // Each edit of frame works on a copy, because replace and insert change the string in place.
  // Position frame.size() - 1 is the closing brace, so inserted text becomes the object's last
  // key.
  for (const auto& c : std::vector<Case>{
           {"complete", file("\"frames\":[" + frame + "],"), true},
           {"no frames key", file(""), false},
           {"unknown status", file("\"frames\":[],", "paused"), false},
           {"fractional start", file("\"frames\":[],", "completed", "2025-03-14T08:26:53.5Z"), false},
           {"unknown frame status", file("\"frames\":[" + std::string(frame).replace(frame.find("afterStep"), 9, "during") + "],"), false},
           {"fractional step index", file("\"frames\":[" + badIndex + "],"), false},
           {"extra key", file("\"frames\":[],", "completed", "2025-03-14T08:26:53Z", R"(,"legacy":1)"), true},
           {"null optional", file("\"frames\":[],", "completed", "2025-03-14T08:26:53Z", R"(,"videoFileName":null)"), true},
           {"ill-typed optional", file("\"frames\":[],", "completed", "2025-03-14T08:26:53Z", R"(,"videoFileName":3)"), false},
           {"ill-typed flag", file("\"frames\":[],", "completed", "2025-03-14T08:26:53Z", R"(,"capturePausedLowDisk":"yes")"), false},
           {"ranges not an array", file("\"frames\":[],", "completed", "2025-03-14T08:26:53Z", R"(,"videoRanges":{})"), false},
           {"range without start", file("\"frames\":[],", "completed", "2025-03-14T08:26:53Z", R"(,"videoRanges":[{"path":"a"}])"), false},
           {"touch without y", file("\"frames\":[" + std::string(frame).insert(frame.size() - 1, R"(,"touches":[{"x":1}])") + "],"), false},
           {"touches not an array", file("\"frames\":[" + std::string(frame).insert(frame.size() - 1, R"(,"touches":{})") + "],"), false},
           {"frame not an object", file("\"frames\":[1],"), false},
           {"id not a UUID", file("\"frames\":[" + std::string(frame).replace(frame.find("1A2B3C4D"), 8, "nothexes") + "],"), false},
           {"not json", "{", false}}) {
    SCOPED_TRACE(c.name);
    auto decoded = decodeSessionFile(c.text);
    EXPECT_EQ(decoded.has_value(), c.decodes);
    if (decoded) {
      // An unknown key is tolerated on reading but not carried into the next write.
      EXPECT_EQ(encodeSessionFile(*decoded).find("legacy"), std::string::npos);
    }
  }
}

TEST(CaptureSessionFile, FolderNameUsesLocalTimeWholeSecondsAndTheIdPrefix) {
  PinnedTimeZone zone("Australia/Adelaide");  // +10:30 in March
  // 13:29:59.9 UTC is 23:59:59.9 in Adelaide, so rounding up would change the time and even the
  // date in the name.
  auto session = testing::makeSession(at("2025-03-14T13:29:59Z") + 900ms);
  session.id = *base::Uuid::parse("1A2B3C4D-0000-4000-8000-000000000001");
  EXPECT_EQ(session.folderName(), "2025-03-14_23-59-59_1A2B3C4D");
}

// Four digits is a minimum width: 1 is padded to 0001, while 10000 keeps all five.
TEST(CaptureSessionFile, FrameNamesHaveAtLeastFourDigits) {
  EXPECT_EQ(frameFileName(1, CapturedFrameStatus::beforeStep), "frame_0001_beforeStep.jpg");
  EXPECT_EQ(frameFileName(10000, CapturedFrameStatus::afterStep), "frame_10000_afterStep.jpg");
}

TEST(CaptureSessionFile, ClosingRangesEndsOnlyOpenOnes) {
  CaptureSession session;
  session.videoRanges = std::vector<CaptureVideoRange>{{"a", 1, 2}, {"b", 3, {}}};
  // Copied before the first call, which changes the ranges in place.
  auto atStart = session;
  session.closeOpenVideoRanges(7.5, false);
  atStart.closeOpenVideoRanges(7.5, true);
  EXPECT_EQ((*session.videoRanges)[0].endSeconds, 2);
  EXPECT_EQ((*session.videoRanges)[1].endSeconds, 7.5);
  // With the flag set, 7.5 is ignored and the open range ends at its own start, 3, which leaves it
  // with no length.
  EXPECT_EQ((*atStart.videoRanges)[1].endSeconds, 3);
}

TEST(SpringResponse, StartsAtZeroAndSettlesAtOneForEveryDamping) {
  EXPECT_EQ(springResponse(0.25, 0.55, 0), 0);
  // A response of 0 would make the frequency 2π / response infinite; the expected result is a
  // plain 0.
  EXPECT_EQ(springResponse(0, 0.55, 1), 0);
  for (double damping : {0.55, 1.0, 1.6}) {
    SCOPED_TRACE(damping);
    EXPECT_NEAR(springResponse(0.25, damping, 20), 1, 1e-6);
  }
  // Closed form for critical damping. Here omega * 0.05 is π/2, so the expected value is about
  // 0.47.
  const double omega = 2 * std::numbers::pi / 0.2;
  EXPECT_DOUBLE_EQ(springResponse(0.2, 1.0, 0.05), 1 - (omega * 0.05 + 1) * std::exp(-omega * 0.05));
  EXPECT_GT(springResponse(0.25, 0.55, 0.2), 1);  // under-damped overshoots
}

}  // namespace
}  // namespace quarnel::capture
