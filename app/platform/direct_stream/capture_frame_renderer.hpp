#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/platform/direct_stream/pixel_buffer.hpp"
#include "app/platform/target_platform.hpp"
#include "base/executor.hpp"

namespace quarnel::base {
class SerialQueue;
}

namespace quarnel::platform::direct_stream {

/// A rectangle in logical points.
struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const LogicalRect&) const = default;
};

/// Crops a frame to the device's content area, given where that area lies inside a window
/// frame, and scales it to the pipeline's working resolution. Crop rectangles are computed
/// with the origin at the bottom left, as the frames' producers describe them.
struct FrameProcessor {
  /// The processed image, or nothing when the frame could not be processed.
  PixelBufferRef process(const PixelBuffer& image, const std::optional<LogicalRect>& windowFrame,
                         TargetPlatform platform, const PlatformGeometry& geometry,
                         double pipelineScaleFactor) const;
};

/// Renders captured frames off the main thread on its own serial queue (label ending in
/// ".capture.frame-render"), keeping only the newest frame waiting: a slow render drops
/// intermediate frames instead of queueing them. Every frame rendered is handed to the main
/// executor.
class CaptureFrameRenderer {
 public:
  struct FrameContext {
    std::optional<LogicalRect> windowFrame;
    TargetPlatform platform = TargetPlatform::iOS;
    PlatformGeometry geometry;
    double pipelineScaleFactor = 1.6;
    int generation = 0;
  };
  using Completion = std::function<void(PixelBufferRef image, int generation)>;

  /// Completions run on `mainExecutor`.
  explicit CaptureFrameRenderer(base::Executor& mainExecutor);
  ~CaptureFrameRenderer();
  CaptureFrameRenderer(const CaptureFrameRenderer&) = delete;
  CaptureFrameRenderer& operator=(const CaptureFrameRenderer&) = delete;

  /// Returns at once. The completion runs with the rendered image and `context.generation`,
  /// or not at all when the frame was superseded before it was rendered or could not be rendered.
  void render(PixelBufferRef image, FrameContext context, Completion completion);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<base::SerialQueue> queue_;  // destroyed first: joins before `shared_` goes
};

}  // namespace quarnel::platform::direct_stream
