// Small helpers of the capture tests: a throw-away project folder, a pinned local time zone,
// plain BGRA frames and session folders written as the service writes them.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <opencv2/core.hpp>

#include "app/capture/capture_records.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/vision/image.hpp"
#include "base/files.hpp"

namespace quarnel::capture::testing {

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("quarnel-capture-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// TZ for one scope; the C library re-reads it on each change.
class PinnedTimeZone {
 public:
  explicit PinnedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~PinnedTimeZone() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  PinnedTimeZone(const PinnedTimeZone&) = delete;
  PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A screenshot source that gives this one image.
inline std::function<std::shared_ptr<const vision::Image>()> shotOf(std::shared_ptr<const vision::Image> image) {
  return [image = std::move(image)] { return image; };
}

inline std::shared_ptr<const vision::Image> solidFrame(int width, int height, cv::Scalar bgra = {40, 90, 160, 255}) {
  return std::make_shared<const vision::Image>(vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, bgra)));
}

// Noise that compresses badly, for filling a file quickly.
inline std::shared_ptr<const vision::Image> noiseFrame(int width, int height, unsigned seed) {
  cv::Mat pixels(height, width, CV_8UC4);
  cv::theRNG().state = seed;
  cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
  return std::make_shared<const vision::Image>(vision::Image::fromPixels(pixels));
}

inline CaptureSession makeSession(base::Date start, std::string testId = "0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00") {
  CaptureSession session;
  session.id = base::Uuid::random();
  session.testId = *base::Uuid::parse(testId);
  session.testName = "Checkout";
  session.startTime = start;
  return session;
}

// The session's folder with its file and `payloadBytes` of frame data; returns the folder.
inline std::filesystem::path storeSession(const std::filesystem::path& project, const CaptureSession& session,
                                          std::size_t payloadBytes = 0) {
  auto folder = CaptureStorage::sessionFolder(session, project);
  std::filesystem::create_directories(folder);
  base::writeFileAtomically(folder / kSessionFileName, encodeSessionFile(session));
  if (payloadBytes) base::writeFileAtomically(folder / "frame_0001_beforeStep.jpg", std::string(payloadBytes, 'x'));
  return folder;
}

}  // namespace quarnel::capture::testing
