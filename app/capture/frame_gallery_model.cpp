/*
 * Keeps the selected frame's full image and a cache of small row thumbnails for one capture
 * session. The selection is an index owned by the caller and held by reference, so it must outlive
 * the model, and code that changes it from outside has to call selectionChanged. Changes made here
 * go through select, which leads to the same call: the image is reloaded first, then the list is
 * asked to scroll. Thumbnails are made when a row first asks for one.
 */
#include "app/capture/frame_gallery_model.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <opencv2/imgproc.hpp>

#include "app/capture/capture_storage.hpp"
#include "app/vision/image_utils.hpp"
#include "base/files.hpp"

namespace quarnel::capture {

namespace fs = std::filesystem;

StatusColor frameStatusColor(CapturedFrameStatus status) {
  switch (status) {
    case CapturedFrameStatus::beforeStep: return StatusColor::blue;
    case CapturedFrameStatus::afterStep: return StatusColor::green;
    case CapturedFrameStatus::onFailure: return StatusColor::red;
  }
  return StatusColor::blue;
}

std::string wallClockTime(base::Date date) {
  // Floored before the conversion, because to_time_t may round a fraction up and show the next
  // second.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Returns nothing when the file is missing, unreadable or cannot be decoded. A 1000 by 600 picture
// gives 125 pixels at an eighth, which is too small, then 250 by 150 at a quarter, which is scaled
// by 0.8 to 200 by 120.
std::optional<vision::Image> FrameThumbnailCache::makeThumbnail(const CapturedFrame& frame, const fs::path& folder) {
  const fs::path file = folder / frame.imageFileName;
  std::error_code error;
  if (!fs::exists(file, error)) return std::nullopt;
  const auto bytes = base::readFile(file);
  if (!bytes) return std::nullopt;
  // The JPEG decoder's reduced scales skip most of the work; take the smallest one that still
  // leaves the longer side at the thumbnail's size, then scale the rest of the way.
  cv::Mat decoded;
  for (int reduction : {8, 4, 2, 1}) {
    auto image = vision::ImageUtils::reducedImageFromData(*bytes, reduction);
    if (!image) return std::nullopt;
    decoded = std::move(image->pixels);
    if (std::max(decoded.cols, decoded.rows) >= kMaxPixelSize) break;
  }
  const double scale = static_cast<double>(kMaxPixelSize) / std::max(decoded.cols, decoded.rows);
  // A picture smaller than the limit keeps its own size instead of being enlarged. The lower bound
  // of 1 keeps a very long, thin picture from rounding to a zero side, which resize rejects.
  if (scale < 1)
    cv::resize(decoded, decoded,
               cv::Size(std::max(1, static_cast<int>(std::lround(decoded.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(decoded.rows * scale)))),
               0, 0, cv::INTER_AREA);
  return vision::Image::fromPixels(std::move(decoded));
}

std::shared_ptr<const vision::Image> FrameThumbnailCache::thumbnail(const CapturedFrame& frame, const fs::path& folder) {
  if (auto found = thumbnails_.find(frame.id); found != thumbnails_.end()) return found->second;
  auto made = makeThumbnail(frame, folder);
  if (!made) return nullptr;
  // Counts thumbnails that were really made; cache hits and failed attempts leave it alone.
  ++made_;
  auto shared = std::make_shared<const vision::Image>(std::move(*made));
  thumbnails_.emplace(frame.id, shared);
  return shared;
}

FrameGalleryModel::FrameGalleryModel(CaptureSession session, fs::path sessionDirectory, int& selectedFrameIndex)
    : session_(std::move(session)), sessionDirectory_(std::move(sessionDirectory)), selected_(selectedFrameIndex) {
  loadSelectedImage();  // the starting selection is shown but not scrolled to
}

const CapturedFrame* FrameGalleryModel::selectedFrame() const {
  // The shared index can be out of range, as it is for a session without frames. Callers get null
  // then, and the image and the bar title become empty.
  if (selected_ < 0 || selected_ >= static_cast<int>(session_.frames.size())) return nullptr;
  return &session_.frames[static_cast<std::size_t>(selected_)];
}

void FrameGalleryModel::select(int index) {
  // Choosing the selected row again neither decodes its image a second time nor scrolls the list.
  if (index == selected_) return;
  selected_ = index;
  selectionChanged();
}

void FrameGalleryModel::selectionChanged() {
  // Loaded before the callback, so that a view reacting to the scroll request already finds the
  // new image.
  loadSelectedImage();
  if (scrollToRow) scrollToRow(selected_);
}

void FrameGalleryModel::previous() {
  if (canGoPrevious()) select(selected_ - 1);
}

void FrameGalleryModel::next() {
  if (canGoNext()) select(selected_ + 1);
}

std::string FrameGalleryModel::positionText() const {
  return std::to_string(selected_ + 1) + " of " + std::to_string(session_.frames.size());
}

// Steps stop at the limits: from 0.5 zooming out stays at 0.5, and from 4.0 zooming in stays at
// 4.0.
void FrameGalleryModel::zoomOut() { zoomScale_ = std::max(zoomScale_ - kZoomStep, kMinZoom); }
void FrameGalleryModel::zoomIn() { zoomScale_ = std::min(zoomScale_ + kZoomStep, kMaxZoom); }
void FrameGalleryModel::pinch(double magnification) { zoomScale_ = std::clamp(magnification, kMinZoom, kMaxZoom); }

std::string FrameGalleryModel::zoomText() const {
  // Cut, not rounded; the small epsilon keeps 0.29 × 100 from reading 28.
  return std::to_string(static_cast<int>(zoomScale_ * 100 + 1e-9)) + "%";
}

std::shared_ptr<const vision::Image> FrameGalleryModel::thumbnail(std::size_t position) {
  if (position >= session_.frames.size()) return nullptr;
  return cache_.thumbnail(session_.frames[position], sessionDirectory_);
}

std::string FrameGalleryModel::rowTitle(std::size_t position) { return "Frame " + std::to_string(position + 1); }

std::string FrameGalleryModel::frameBarTitle() const {
  const auto* frame = selectedFrame();
  if (!frame) return {};
  return "Step " + std::to_string(frame->stepIndex + 1) + ": " + frame->stepTitle;
}

std::string FrameGalleryModel::sizeText() const {
  if (!currentImage_) return {};
  // The two bytes are the multiplication sign in UTF-8. Fractions of a point are cut off.
  return std::to_string(static_cast<long>(currentImage_->pointWidth)) + "\xC3\x97" +
         std::to_string(static_cast<long>(currentImage_->pointHeight));
}

void FrameGalleryModel::loadSelectedImage() {
  const auto* frame = selectedFrame();
  currentImage_ = frame ? CaptureStorage::loadFrameImage(*frame, sessionDirectory_) : std::nullopt;
}

}  // namespace quarnel::capture
