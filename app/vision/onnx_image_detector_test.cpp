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
