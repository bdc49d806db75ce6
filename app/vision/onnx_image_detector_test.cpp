#include "app/vision/onnx_image_detector.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/vision/image_utils.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::vision {
namespace {

struct Candidate {
  float cx, cy, w, h;
  std::vector<float> scores;
};

// A model output of shape [1, 4 + classes, candidates] (or its transpose), as detectors of this
// family answer; padded with empty candidates, since real outputs hold far more candidates than
// attributes.
cv::Mat output(std::vector<Candidate> candidates, int classes, bool transposed = false) {
  candidates.resize(candidates.size() + 16, Candidate{0, 0, 0, 0, std::vector<float>(classes, 0.0f)});
  const int attributes = 4 + classes, n = static_cast<int>(candidates.size());
  int dims[3] = {1, transposed ? n : attributes, transposed ? attributes : n};
  cv::Mat out(3, dims, CV_32F, cv::Scalar(0));
  float* data = out.ptr<float>();
  for (int i = 0; i < n; ++i) {
    std::vector<float> values{candidates[i].cx, candidates[i].cy, candidates[i].w, candidates[i].h};
    values.insert(values.end(), candidates[i].scores.begin(), candidates[i].scores.end());
    for (int a = 0; a < attributes; ++a) (transposed ? data[i * attributes + a] : data[a * n + i]) = values[a];
  }
  return out;
}

TEST(OnnxDetector, UndoesTheAspectKeepingScaleAndFiltersOverlaps) {
  // 1000 × 2000 into 640: scale 0.32, 160 pixels of padding left and right.
  const Letterbox letterbox = Letterbox::fit(1000, 2000, 640);
  EXPECT_DOUBLE_EQ(letterbox.scale, 0.32);
  EXPECT_DOUBLE_EQ(letterbox.padX, 160);
  EXPECT_DOUBLE_EQ(letterbox.padY, 0);
  // The picture at (100, 200, 500, 400) pixels is (192, 64, 160, 128) in the input.
  const Candidate picture{272, 128, 160, 128, {0.9f, 0.05f}};
  const Candidate duplicate{275, 130, 158, 126, {0.6f, 0.1f}};
  const Candidate faint{500, 500, 50, 50, {0.1f, 0.1f}};
  const Candidate icon{400, 400, 40, 40, {0.1f, 0.7f}};
  OnnxDetectorSettings settings;
  settings.labels = {"photo"};
  for (bool transposed : {false, true}) {
    SCOPED_TRACE(transposed);
    auto observations = decodeDetections(output({picture, duplicate, faint, icon}, 2, transposed), letterbox, settings);
    ASSERT_EQ(observations.size(), 2u);
    EXPECT_EQ(observations[0].labels[0].identifier, "photo");
    EXPECT_FLOAT_EQ(observations[0].labels[0].confidence, 0.9f);
    EXPECT_EQ(observations[1].labels[0].identifier, "picture");  // class without a name
    auto predictions = EmbeddedImageDetection::predictions(observations);
    EXPECT_NEAR(predictions[0].boundingBox.x, 0.1, 1e-6);
    EXPECT_NEAR(predictions[0].boundingBox.y, 0.1, 1e-6);
    EXPECT_NEAR(predictions[0].boundingBox.width, 0.5, 1e-6);
    EXPECT_NEAR(predictions[0].boundingBox.height, 0.2, 1e-6);
  }
  EXPECT_TRUE(decodeDetections(cv::Mat(3, 3, CV_32F), letterbox, settings).empty());
}

// A grid model's output, [1, 5, rows, columns]: per cell its score, then its distances to the
// box's left, top, right and bottom edges.
struct Cell {
  int row, column;
  float score, left, top, right, bottom;
};
cv::Mat gridOutput(int rows, int columns, const std::vector<Cell>& cells) {
  int dims[4] = {1, 5, rows, columns};
  cv::Mat out(4, dims, CV_32F, cv::Scalar(0));
  float* data = out.ptr<float>();
  const int plane = rows * columns;
  for (const Cell& c : cells) {
    const int at = c.row * columns + c.column;
    const float values[5] = {c.score, c.left, c.top, c.right, c.bottom};
    for (int k = 0; k < 5; ++k) data[k * plane + at] = values[k];
  }
  return out;
}

TEST(OnnxDetector, ReadsAGridModelOnAnInputFittedToTheScreen) {
  // 1080 × 2400 into 320 on the long side: 144 × 320, in an input of 160 × 320 (8 pixels of
  // padding left and right), 20 × 40 cells of 8 pixels.
  const Letterbox letterbox = Letterbox::fit(1080, 2400, 320, 32);
  EXPECT_EQ(letterbox.scaledWidth, 144);
  EXPECT_EQ(letterbox.inputWidth, 160);
  EXPECT_EQ(letterbox.inputHeight, 320);
  EXPECT_DOUBLE_EQ(letterbox.padX, 8);
  EXPECT_DOUBLE_EQ(letterbox.padY, 0);
  // A landscape screen the other way round, rounded up on both sides.
  const Letterbox wide = Letterbox::fit(2400, 1000, 320, 32);
  EXPECT_EQ(wide.inputWidth, 320);
  EXPECT_EQ(wide.inputHeight, 160);
  EXPECT_DOUBLE_EQ(wide.padY, 13);  // 133 pixels of screen in 160, the odd one below
  // The picture at (150, 300)–(600, 900) pixels is (28, 40)–(88, 120) in the input; cell (9, 7)
  // has its centre at (60, 76). Its neighbour answers the same picture, less sure; a faint cell
  // and one whose box lies in the padding are dropped.
  const Cell picture{9, 7, 0.9f, 32, 36, 28, 44};
  const Cell neighbour{10, 7, 0.7f, 32, 44, 28, 36};
  const Cell faint{30, 10, 0.2f, 20, 20, 20, 20};
  const Cell inPadding{5, 0, 0.8f, 4, 4, 3, 4};  // from x 0 to 7: left of the screen
  OnnxDetectorSettings settings;
  settings.confidenceThreshold = 0.4f;
  const auto observations = decodeDetections(gridOutput(40, 20, {picture, neighbour, faint, inPadding}), letterbox, settings);
  ASSERT_EQ(observations.size(), 1u);
  EXPECT_EQ(observations[0].labels[0].identifier, "picture");
  EXPECT_FLOAT_EQ(observations[0].labels[0].confidence, 0.9f);
  const auto prediction = EmbeddedImageDetection::predictions(observations)[0].boundingBox;
  EXPECT_NEAR(prediction.x * 1080, 150, 1e-6);
  EXPECT_NEAR(prediction.y * 2400, 300, 1e-6);
  EXPECT_NEAR(prediction.width * 1080, 450, 1e-6);
  EXPECT_NEAR(prediction.height * 2400, 600, 1e-6);
  // A grid of another depth is not read.
  int dims[4] = {1, 4, 40, 20};
  EXPECT_TRUE(decodeDetections(cv::Mat(4, dims, CV_32F, cv::Scalar(1)), letterbox, settings).empty());
}

TEST(OnnxDetector, FitsTheScreenIntoTheInputByTheMeanOfEachBlock) {
  // 7 × 5 pixels into 4: scaled to 4 × 3 (blocks of 1 or 2 columns and 1 or 2 rows), in a
  // square input with its padding row, and into a grid model's 4 × 4 alike.
  cv::Mat bgra(5, 7, CV_8UC4);
  for (int y = 0; y < bgra.rows; ++y)
    for (int x = 0; x < bgra.cols; ++x) bgra.at<cv::Vec4b>(y, x) = cv::Vec4b(10 * x, 20 * y, 30 + x + y, 255);
  for (int stride : {0, 4}) {
    SCOPED_TRACE(stride);
    const Letterbox letterbox = Letterbox::fit(7, 5, 4, stride);
    ASSERT_EQ(letterbox.scaledWidth, 4);
    ASSERT_EQ(letterbox.scaledHeight, 3);
    ASSERT_EQ(letterbox.inputHeight, 4);
    ASSERT_EQ(letterbox.padY, 0);  // the one row of padding goes below
    cv::Mat blob;
    fitIntoInput(bgra, letterbox, blob);
    ASSERT_EQ(blob.dims, 4);
    ASSERT_EQ(blob.size[1], 3);
    ASSERT_EQ(blob.size[2], 4);
    ASSERT_EQ(blob.size[3], 4);
    // Blocks: columns {0}, {1, 2}, {3, 4}, {5, 6}; rows {0}, {1, 2}, {3, 4}.
    const std::vector<std::vector<int>> columns{{0}, {1, 2}, {3, 4}, {5, 6}}, rows{{0}, {1, 2}, {3, 4}};
    auto at = [&](int channel, int y, int x) { return blob.ptr<float>()[(channel * 4 + y) * 4 + x] * 255; };
    for (int by = 0; by < 3; ++by)
      for (int bx = 0; bx < 4; ++bx) {
        double b = 0, g = 0, r = 0;
        for (int y : rows[by])
          for (int x : columns[bx]) b += 10 * x, g += 20 * y, r += 30 + x + y;
        const double n = static_cast<double>(rows[by].size() * columns[bx].size());
        EXPECT_NEAR(at(0, by, bx), std::floor(r / n + 0.5), 1e-3) << by << "," << bx;  // red first
        EXPECT_NEAR(at(1, by, bx), std::floor(g / n + 0.5), 1e-3) << by << "," << bx;
        EXPECT_NEAR(at(2, by, bx), std::floor(b / n + 0.5), 1e-3) << by << "," << bx;
      }
    for (int channel = 0; channel < 3; ++channel)
      for (int x = 0; x < 4; ++x) EXPECT_NEAR(at(channel, 3, x), 114, 1e-3);
  }
  // A screenshot smaller than the input is enlarged, each input pixel the one it falls on.
  const cv::Mat tiny = bgra(cv::Rect(0, 0, 2, 1)).clone();
  const Letterbox enlarged = Letterbox::fit(2, 1, 4, 4);
  ASSERT_EQ(enlarged.scaledWidth, 4);
  ASSERT_EQ(enlarged.scaledHeight, 2);
  cv::Mat blob;
  fitIntoInput(tiny, enlarged, blob);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_NEAR(blob.ptr<float>()[(1 + y) * 4 + x] * 255, 30 + x / 2, 1e-3) << y << "," << x;  // red, below a row of padding
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(blob.ptr<float>()[2 * 16 + 4 + x] * 255, 10 * (x / 2), 1e-3) << x;  // blue
}

TEST(OnnxDetector, WithoutAUsableModelFindsNoPictures) {
  testing::TemporaryHome home;
  OnnxDetectorSettings settings;
  settings.modelPath = home.root() / "missing.onnx";
  EXPECT_FALSE(makeOnnxEmbeddedImageModel(settings));
  base::writeFileAtomically(home.root() / "broken.onnx", "not a model");
  settings.modelPath = home.root() / "broken.onnx";
  EXPECT_FALSE(makeOnnxEmbeddedImageModel(settings));
  EmbeddedImageDetection detection(makeOnnxEmbeddedImageModel(settings));
  EXPECT_TRUE(detection.detect(Image::fromPixels(cv::Mat(10, 10, CV_8UC4, cv::Scalar(0, 0, 0, 255)))).empty());
}

// The model that ships with the program loads, and finds exactly the pictures of a few screens
// composed from pictures its training never saw (tools/embedded_images/evaluate.py wrote them,
// with the pictures' boxes from the composer, not from the model).
TEST(ShippedEmbeddedImageModel, FindsThePicturesOfTheCommittedScreens) {
  const auto model = sharedEmbeddedImageModel();
  ASSERT_TRUE(model) << shippedEmbeddedImageDetectorSettings().modelPath;
  EXPECT_EQ(model, sharedEmbeddedImageModel());  // made once
  const char* source = std::getenv("QUARNEL_SOURCE_DIR");
  ASSERT_TRUE(source);
  const std::filesystem::path folder = std::filesystem::path(source) / "app/vision/testdata/embedded_images";
  int screens = 0, pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++screens;
    const auto image = ImageUtils::imageFromData(*base::readFile(entry.path()));
    ASSERT_TRUE(image);
    const auto truth = nlohmann::json::parse(*base::readFile(std::filesystem::path(entry.path()).replace_extension(".json")));
    const double w = image->pixelWidth(), h = image->pixelHeight();
    const auto found = EmbeddedImageDetection(model).detect(*image);
    ASSERT_EQ(found.size(), truth["pictures"].size());
    for (const auto& box : truth["pictures"]) {
      ++pictures;
      const NormalizedRect expected{box[0].get<double>() / w, box[1].get<double>() / h,
                                    (box[2].get<double>() - box[0].get<double>()) / w,
                                    (box[3].get<double>() - box[1].get<double>()) / h};
      const bool matched = std::any_of(found.begin(), found.end(), [&](const auto& p) {
        const auto i = p.boundingBox.intersection(expected);
        return i && i->area() / (p.boundingBox.area() + expected.area() - i->area()) >= 0.5;
      });
      EXPECT_TRUE(matched) << box.dump();
    }
  }
  EXPECT_GE(screens, 3);
  EXPECT_GT(pictures, 0);
}

}  // namespace
}  // namespace quarnel::vision
