/*
 * Crops captured window images to the device's content, scales them and delivers them to the main
 * executor. render puts the newest frame in a single slot and queues a task; the task empties the
 * slot, runs FrameProcessor on the serial queue and posts the result with its generation number.
 * The slot is the state shared between the calling thread and the queue, and its mutex is held
 * only while a frame is moved in or out. Queued and posted work holds weak references, so it does
 * nothing once the renderer's shared state is gone.
 */
#include "app/platform/direct_stream/capture_frame_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "base/serial_queue.hpp"

namespace quarnel::platform::direct_stream {
namespace {

// The origin is at the bottom left and y grows upwards, unlike the rows of a pixel buffer.
struct Rect {
  double x, y, width, height;
};

// Rectangles that do not overlap give a zero width or height rather than a negative one.
Rect intersect(const Rect& a, const Rect& b) {
  const double left = std::max(a.x, b.x);
  const double bottom = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double top = std::min(a.y + a.height, b.y + b.height);
  return {left, bottom, std::max(right - left, 0.0), std::max(top - bottom, 0.0)};
}

}  // namespace

PixelBufferRef FrameProcessor::process(const PixelBuffer& image,
                                       const std::optional<LogicalRect>& windowFrame,
                                       TargetPlatform platform, const PlatformGeometry& geometry,
                                       double pipelineScaleFactor) const {
  // A buffer shorter than its stated size is refused here because the cv::Mat below trusts the
  // dimensions and would read past the end.
  if (image.width < 1 || image.height < 1 || image.bgra.size() < image.bytesPerRow() * image.height) {
    return nullptr;
  }
  const Rect extent{0, 0, static_cast<double>(image.width), static_cast<double>(image.height)};
  Rect crop = extent;
  double contentWidth = 0;
  double contentHeight = 0;
  if (!windowFrame) {
    // Without a window frame there is no scale to derive, so the bar height is taken as pixels.
    // With y left at 0, the bottom, the rows removed are the top ones.
    crop.height = std::max(extent.height - geometry.windowBarHeight, 0.0);
  } else {
    const auto& w = *windowFrame;
    const bool android = platform == TargetPlatform::android;
    contentWidth = android ? w.width - geometry.sideToolbarWidth - geometry.leadingInset
                           : w.width - geometry.leadingInset - geometry.trailingInset;
    contentHeight = w.height - geometry.windowBarHeight -
                    (android ? geometry.bottomSafeAreaHeight : geometry.bottomInset);
    // Image pixels per window unit, never below 1: an 800-pixel image of a 400-wide window gives
    // 2, and a 300-pixel one gives 1 instead of 0.75.
    const double s = std::max(w.width > 0 ? extent.width / w.width : 1.0, 1.0);
    const double cropWidth = contentWidth * s;
    const double cropHeight = contentHeight * s;
    // With the toolbar on the left, the content is placed against the right edge of the image.
    const double x = android && geometry.toolbarSide == PlatformGeometry::ToolbarSide::left
                         ? extent.width - cropWidth
                         : geometry.leadingInset * s;
    // Distance from the bottom edge. For an image 1600 high at scale 2, with content 740 and a bar
    // of 30, this is 1600 - 1480 - 60 = 60.
    const double y = std::max(extent.height - cropHeight - geometry.windowBarHeight * s, 0.0);
    crop = intersect({extent.x + x, extent.y + y, cropWidth, cropHeight}, extent);
    // Geometry that leaves no area falls back to the whole image, so a frame is still produced.
    if (!(crop.width > 0 && crop.height > 0)) crop = extent;
  }
  // Whole pixels, then from the bottom-left origin to the rows of the buffer (top first).
  const int left = static_cast<int>(std::lround(crop.x));
  // Position and size are rounded separately and can overshoot together: x 0.5 and width 99.5 in a
  // 100-pixel image become 1 and 100, so the width is cut to 99.
  const int width = std::min(static_cast<int>(std::lround(crop.width)), image.width - left);
  const int bottom = static_cast<int>(std::lround(crop.y));
  const int height = std::min(static_cast<int>(std::lround(crop.height)), image.height - bottom);
  if (width < 1 || height < 1) return nullptr;
  const int top = image.height - bottom - height;
  // This only wraps the caller's pixels, and the crop below is a view into them. The const_cast is
  // needed for the constructor; nothing writes through it.
  const cv::Mat source(image.height, image.width, CV_8UC4,
                       const_cast<std::uint8_t*>(image.bgra.data()), image.bytesPerRow());
  const cv::Mat cropped = source(cv::Rect(left, top, width, height));

  int targetWidth = width;
  int targetHeight = height;
  if (windowFrame) {
    // The output size comes from the window's logical size, not from the crop, and fractions are
    // cut off: 350.5 at factor 1.5 gives 525.
    targetWidth = static_cast<int>(contentWidth * pipelineScaleFactor);
    targetHeight = static_cast<int>(contentHeight * pipelineScaleFactor);
  }
  auto result = std::make_shared<PixelBuffer>();
  const bool rescale = windowFrame && (targetWidth != width || targetHeight != height) &&
                       targetWidth > 0 && targetHeight > 0;
  result->width = rescale ? targetWidth : width;
  result->height = rescale ? targetHeight : height;
  result->bgra.resize(result->bytesPerRow() * static_cast<std::size_t>(result->height));
  // `out` writes straight into the result's storage. Its size and type must match what resize or
  // copyTo produces, or OpenCV would allocate a new buffer and leave the result unfilled.
  cv::Mat out(result->height, result->width, CV_8UC4, result->bgra.data(), result->bytesPerRow());
  if (rescale) {
    // Area averaging is used only when both sides shrink; if either grows or stays equal, cubic
    // interpolation is used.
    const bool shrinking = targetWidth < width && targetHeight < height;
    cv::resize(cropped, out, out.size(), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
  } else {
    cropped.copyTo(out);
  }
  return result;
}

struct CaptureFrameRenderer::Shared : std::enable_shared_from_this<Shared> {
  explicit Shared(base::Executor& executor) : mainExecutor(executor) {}

  base::Executor& mainExecutor;
  FrameProcessor processor;
  std::mutex lock;
  struct Pending {
    PixelBufferRef image;
    FrameContext context;
  };
  std::optional<Pending> pending;

  // Only a frame superseded while it waits to be rendered is dropped: every rendered frame is
  // handed to the main executor with its generation.
  void renderLatest(const Completion& completion) {
    std::optional<Pending> taken;
    {
      std::lock_guard guard(lock);
      // Taking the frame out under the lock lets the slow crop and resize run without blocking the
      // next render call.
      taken.swap(pending);
    }
    if (!taken || !taken->image) return;
    const auto& context = taken->context;
    auto image = processor.process(*taken->image, context.windowFrame, context.platform,
                                   context.geometry, context.pipelineScaleFactor);
    // `context` refers into `taken`, so the number is copied before the reset below.
    const int generation = context.generation;
    taken.reset();  // the source frame is not held while the main loop catches up
    if (!image) return;
    mainExecutor.post([weak = weak_from_this(), image = std::move(image), generation, completion]() mutable {
      // Checked on the main executor at delivery time, so a frame finished before the renderer
      // went away is dropped rather than reported.
      if (weak.lock()) completion(std::move(image), generation);
    });
  }
};

CaptureFrameRenderer::CaptureFrameRenderer(base::Executor& mainExecutor)
    : shared_(std::make_shared<Shared>(mainExecutor)),
      queue_(std::make_unique<base::SerialQueue>("app.quarnel.capture.frame-render")) {}

CaptureFrameRenderer::~CaptureFrameRenderer() = default;

void CaptureFrameRenderer::render(PixelBufferRef image, FrameContext context, Completion completion) {
  {
    std::lock_guard guard(shared_->lock);
    shared_->pending = Shared::Pending{std::move(image), std::move(context)};  // older is dropped
  }
  // A task renders whatever frame is newest when it runs. If two calls come before the queue gets
  // to them, the first task renders the second frame and passes it to the first call's completion,
  // and the second task finds the slot empty.
  queue_->post([weak = std::weak_ptr(shared_), completion = std::move(completion)] {
    if (auto shared = weak.lock()) shared->renderLatest(completion);
  });
}

}  // namespace quarnel::platform::direct_stream
