/*
 * Checks the reader from manifest to content blocks, and the image functions beneath it on
 * flat-coloured pictures. The fixture writes real JPEG files into a temporary session folder and
 * each test supplies its own "frames" array, so the reader runs against actual files. Captions
 * serve as the main evidence of which frames were chosen, and single pixels as evidence of what
 * was drawn.
 */
#include "mcp/trace_image_reader.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "mcp/internal/trace_image.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;

// Grey, as all three channels get `value`; 0 gives the black ground on which strokes stand out and
// shadows leave no trace.
trace::Image solid(int width, int height, std::uint8_t value) {
  return {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3, value)};
}

class TraceImageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = home.root() / "session";
    fs::create_directories(session);
    // At 400 × 900 these exceed the 800 limit, so reading them also runs the scaler, which makes
    // them 356 × 800.
    for (const char* name : {"b.jpg", "a.jpg", "f.jpg"})
      base::writeFileAtomically(session / name, *trace::encodeJpeg(solid(400, 900, 90), 70));
  }
  // `frames` is the JSON text of the array. A second call replaces the manifest, which lets one
  // test go through several.
  void manifest(const std::string& frames) {
    base::writeFileAtomically(session / "session.json", "{\"frames\":" + frames + "}");
  }
  std::string caption(std::int64_t step) {
    auto blocks = TraceImageReader::blocks(session.string(), step);
    // Relies on `blocks` putting its text first and never returning an empty list.
    return *blocks.at(0).textValue();
  }

  testing::TemporaryHome home;
  fs::path session;
};

TEST_F(TraceImageReaderTest, ExplainsAMissingManifestOrMissingFrames) {
  EXPECT_EQ(caption(1), "(no capture manifest at " + (session / "session.json").string() +
                            " — the run may predate capture, or capture was disabled)");
  // The first frame is valid and its file exists; the bare 3 alone makes the manifest count as
  // missing.
  manifest(R"([{"stepIndex":1,"status":"beforeStep","imageFileName":"b.jpg"},3])");
  EXPECT_EQ(caption(1).substr(0, 24), "(no capture manifest at ");
  // An empty array is a valid manifest, so the answer changes to the text about missing frames.
  manifest("[]");
  EXPECT_EQ(caption(4), "(no frames recorded for step 4 — it may not have executed, or its session was pruned)");
}

TEST_F(TraceImageReaderTest, PicksTheFirstBeforeAndTheLastFailureFrame) {
  // Step 2 has an "afterStep" and an "onFailure" frame, step 3 a touch without "y", and step 4 a
  // "before" image that does not exist.
  manifest(R"([
    {"stepIndex":2,"status":"beforeStep","imageFileName":"b.jpg"},
    {"stepIndex":2,"status":"afterStep","imageFileName":"a.jpg"},
    {"stepIndex":2,"status":"onFailure","imageFileName":"f.jpg","touches":[{"x":0.5,"y":0.5,"endX":0.5,"endY":0.9}]},
    {"stepIndex":3,"status":"afterStep","imageFileName":"a.jpg","touches":[{"x":0.5}]},
    {"stepIndex":4,"status":"beforeStep","imageFileName":"missing.jpg"},
    {"stepIndex":4,"status":"afterStep","imageFileName":"a.jpg"}
  ])");
  auto blocks = TraceImageReader::blocks(session.string(), 2);
  ASSERT_EQ(blocks.size(), 3u);
  // Among the frames of step 2 only the failure frame has touches, so the bracket sentence shows
  // that it took the place of "a.jpg".
  EXPECT_EQ(*blocks[0].textValue(),
            "step 2 screenshots (before, after) — corner brackets mark where Quarnel touched (drags also draw a line "
            "to the end point):");
  auto& image = std::get<ContentBlock::Image>(blocks[1].value);
  EXPECT_EQ(image.mimeType, "image/jpeg");
  EXPECT_EQ(image.data.substr(0, 4), "/9j/");  // Base64 of the JPEG start marker
  EXPECT_EQ(caption(3), "step 3 screenshots (after):");  // the only touch lacked "y"
  // The unreadable "before" drops out of the caption, yet does not keep "after" from being sent.
  EXPECT_EQ(caption(4), "step 4 screenshots (after):");
}

// A frame stored as PNG (a step's own screenshot may be) is read like a JPEG one and sent as
// JPEG; a file of neither kind gives no image.
TEST_F(TraceImageReaderTest, ReadsAPngFrameAndSkipsAFileOfAnotherKind) {
  // 40 × 90 pixels of one red.
  auto png = base::decodeBase64(
      "iVBORw0KGgoAAAANSUhEUgAAACgAAABaCAIAAABFdoPwAAAARElEQVR42u3NQQkAAAgEsEty/aMYyxgiDPZfpj0RsVgsFovFYrFYLBaLxWKxWCwW"
      "i8VisVgsFovFYrFYLBaLxWLx73gBCKhJE1LgZRQAAAAASUVORK5CYII=");
  ASSERT_TRUE(png);
  base::writeFileAtomically(session / "p.png", *png);
  // Its first bytes match neither signature, so decoding stops before any image library is called.
  base::writeFileAtomically(session / "x.gif", "GIF89a not really");
  auto decoded = trace::decodeImageFile(session / "p.png");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 40);
  EXPECT_EQ(decoded->height, 90);
  EXPECT_EQ((std::vector<int>{decoded->rgb[0], decoded->rgb[1], decoded->rgb[2]}), (std::vector<int>{200, 30, 30}));
  manifest(R"([
    {"stepIndex":1,"status":"beforeStep","imageFileName":"p.png"},
    {"stepIndex":1,"status":"afterStep","imageFileName":"x.gif"}
  ])");
  auto blocks = TraceImageReader::blocks(session.string(), 1);
  // The caption and one image: the second frame is left out without an error.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(*blocks[0].textValue(), "step 1 screenshots (before):");
  auto& image = std::get<ContentBlock::Image>(blocks[1].value);
  EXPECT_EQ(image.mimeType, "image/jpeg");
  EXPECT_EQ(image.data.substr(0, 4), "/9j/");
}

TEST(TraceImage, DownscalesToTheLongerSideAndNeverEnlarges) {
  // The scale is 800 / 2532, so the width is 1170 * 0.316 = 369.7, rounded to 370.
  auto tall = trace::downscaled(solid(1170, 2532, 0), 800);
  EXPECT_EQ(tall.height, 800);
  EXPECT_EQ(tall.width, 370);
  // The longer side, 600, is below 800, so the size stays as it is.
  auto small = trace::downscaled(solid(600, 400, 0), 800);
  EXPECT_EQ(small.width, 600);
  EXPECT_EQ(small.height, 400);
}

TEST(TraceImage, DrawsBracketsOnTheSquareAroundTheTouch) {
  auto marked = trace::annotate(solid(300, 300, 0), {{0.5, 0.5, std::nullopt, std::nullopt}});
  ASSERT_TRUE(marked);
  auto at = [&](int x, int y) { return &marked->rgb[(std::size_t(y) * 300 + x) * 3]; };
  // h = 16.5: the corner lies at 150 + 16.5; the arms run 13.2 px inwards.
  EXPECT_LT(at(166, 166)[0], 40);
  // The centre of pixel 166 is 166.5, exactly on the corner, so coverage is 1 and green comes to
  // about 0.9 * 255 = 229.
  EXPECT_GT(at(166, 166)[1], 200);
  // On the horizontal arm, which spans 153.3 to 166.5.
  EXPECT_GT(at(160, 166)[2], 200);
  EXPECT_EQ(at(150, 150)[1], 0);  // the centre stays untouched
  // The nearest arm ends at 153.3, which is 2.8 from this pixel's centre at 150.5; with a half
  // width of 1, coverage ends at 1.5. The shadow reaches further, but cannot darken black.
  EXPECT_EQ(at(150, 166)[1], 0);  // between the arms of two brackets
  // An image of size 0 is refused even when there is nothing to draw.
  EXPECT_FALSE(trace::annotate(trace::Image{}, {}));
}

TEST(TraceImage, Base64PadsTheLastGroup) {
  // One leftover byte gives two characters and two pads, two bytes give three and one, and a full
  // group of three needs none.
  EXPECT_EQ(trace::base64("M"), "TQ==");
  EXPECT_EQ(trace::base64("Ma"), "TWE=");
  EXPECT_EQ(trace::base64("Man"), "TWFu");
}

}  // namespace
}  // namespace quarnel::mcp
