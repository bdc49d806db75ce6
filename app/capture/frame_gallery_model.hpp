// The frames tab of capture playback: one session's screenshots as a list of thumbnails beside
// the selected frame, with stepping, zoom and a bar describing the frame. Qt-free; the view
// binds to the state and texts here. Thumbnails are decoded once per gallery at a reduced
// scale (at most 200 pixels on the longer side) so scrolling never decodes full screenshots.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/capture_records.hpp"
#include "app/vision/image.hpp"

namespace quarnel::capture {

enum class StatusColor { blue, green, red, orange, gray };
StatusColor frameStatusColor(CapturedFrameStatus status);

// "HH:mm:ss" in the local time zone.
std::string wallClockTime(base::Date date);

class FrameThumbnailCache {
 public:
  static constexpr int kMaxPixelSize = 200;

  // The cached thumbnail, or a new one remembered under the frame's id; a frame whose file
  // gives none is tried again next time.
  std::shared_ptr<const vision::Image> thumbnail(const CapturedFrame& frame, const std::filesystem::path& sessionFolder);
  static std::optional<vision::Image> makeThumbnail(const CapturedFrame& frame, const std::filesystem::path& sessionFolder);
  int thumbnailsMade() const { return made_; }

 private:
  std::map<base::Uuid, std::shared_ptr<const vision::Image>> thumbnails_;
  int made_ = 0;
};

class FrameGalleryModel {
 public:
  static constexpr double kMinZoom = 0.5, kMaxZoom = 4.0, kZoomStep = 0.25;
  static constexpr std::size_t kSliderFromFrames = 11;

  // `selectedFrameIndex` is the playback view's, shared with its timeline; the gallery loads
  // the selected image at once.
  FrameGalleryModel(CaptureSession session, std::filesystem::path sessionDirectory, int& selectedFrameIndex);

  const CaptureSession& session() const { return session_; }
  const CapturedFrame* selectedFrame() const;
  // Every change of the selection, from the list, the buttons, the slider or outside through
  // `selectionChanged`, reloads the image and asks the list to centre the row.
  void select(int index);
  void selectionChanged();
  bool canGoPrevious() const { return selected_ >= 1; }
  bool canGoNext() const { return selected_ < static_cast<int>(session_.frames.size()) - 1; }
  void previous();
  void next();
  std::string positionText() const;  // "3 of 12"
  bool showsSlider() const { return session_.frames.size() >= kSliderFromFrames; }
  int sliderMaximum() const { return static_cast<int>(session_.frames.size()) - 1; }
  std::function<void(int)> scrollToRow;  // set by the view

  double zoomScale() const { return zoomScale_; }
  void zoomOut();
  void zoomIn();
  void resetZoom() { zoomScale_ = 1.0; }
  // A pinch sets the zoom to its magnification as it is, not times the zoom it started at.
  void pinch(double magnification);
  std::string zoomText() const;  // "75%"

  const std::optional<vision::Image>& currentImage() const { return currentImage_; }
  std::shared_ptr<const vision::Image> thumbnail(std::size_t position);
  const FrameThumbnailCache& thumbnailCache() const { return cache_; }

  static std::string rowTitle(std::size_t position);  // "Frame 1"
  std::string frameBarTitle() const;                  // "Step 1: Tap Login"
  std::string sizeText() const;                       // "1179×2556", empty without an image
  std::string countText() const { return std::to_string(session_.frames.size()); }
  static constexpr const char* kNoFrameSelected = "No Frame Selected";
  static constexpr const char* kNoFrames = "This capture session has no frames.";
  bool showsNoFramesText() const { return session_.frames.empty(); }

 private:
  void loadSelectedImage();

  CaptureSession session_;
  std::filesystem::path sessionDirectory_;
  int& selected_;
  double zoomScale_ = 1.0;
  std::optional<vision::Image> currentImage_;
  FrameThumbnailCache cache_;
};

}  // namespace quarnel::capture
