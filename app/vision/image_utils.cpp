#include "app/vision/image_utils.hpp"

#include "app/vision/internal/decoded_images.hpp"
#include "app/vision/internal/image_codec.hpp"
#include "app/vision/internal/screen_scratch.hpp"
#include "base/memory_policy.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

namespace quarnel::vision {
namespace {

// Whether the image is the whole of a buffer OpenCV allocated: no view into another image, no
// memory borrowed from elsewhere.
bool wholeBuffer(const cv::Mat& image) { return image.u && image.data == image.u->data && image.isContinuous(); }

// A whole buffer that no reader holds besides this Mat: free to be decoded or copied into.
bool unheldWholeBuffer(const cv::Mat& image) { return wholeBuffer(image) && image.u->refcount == 1; }

// The buffers of the last screens decoded, for the next screen of the same size to be decoded
// into once their readers have let them go. A screen decoded into fresh memory pays for its
// pages again (the program gives freed memory back every second); these keep at most the two
// buffers of one screen, as the decoder wrote it and in BGRA (7.8 and 10.4 MB at 1080 × 2400 for
// a JPEG screenshot; a PNG, decoded straight into BGRA, needs only the second; none for images
// larger than kLargestKept).
class DecodedBuffers {
 public:
  // The decoder's output when the file does not decode to BGRA (a JPEG), and the BGRA pixels a
  // caller gets to keep (decoded, converted or copied from the remembered ones).
  enum Slot { asStored, handedOut };

  static DecodedBuffers& processWide() {
    static DecodedBuffers buffers;
    return buffers;
  }

  DecodedBuffers() {
    base::IdleMemory::keep([this](base::IdleMemory::Clock::time_point now) {
      std::lock_guard lock(mutex_);
      if (now - lastUsed_ < internal::kKeptWhileIdle) return;
      for (cv::Mat& kept : kept_) kept.release();
    });
  }

  // The slot's buffer when nobody else holds it, else nothing. Taken under the lock, so that two
  // callers never get the same buffer.
  cv::Mat unheld(Slot slot) {
    std::lock_guard lock(mutex_);
    lastUsed_ = base::IdleMemory::Clock::now();
    const cv::Mat& kept = kept_[slot];
    return kept.u && kept.u->refcount == 1 ? kept : cv::Mat();
  }

  // Keeps the buffer the slot's last image was made in (shared with its readers).
  void keep(Slot slot, const cv::Mat& made) {
    const bool small = made.total() * made.elemSize() <= kLargestKept;
    std::lock_guard lock(mutex_);
    kept_[slot] = wholeBuffer(made) && small ? made : cv::Mat();
  }

 private:
  static constexpr std::size_t kLargestKept = std::size_t{32} << 20;
  std::mutex mutex_;
  cv::Mat kept_[2];
  base::IdleMemory::Clock::time_point lastUsed_;
};

// Decoded pixels in the toolkit's one layout, 8-bit BGRA.
std::optional<cv::Mat> bgraOf(std::optional<cv::Mat> decoded, cv::Mat into = {}) {
  if (!decoded || decoded->empty()) return std::nullopt;
  cv::Mat bgra = std::move(into);
  switch (decoded->channels()) {
    case 1: cv::cvtColor(*decoded, bgra, cv::COLOR_GRAY2BGRA); break;
    case 3: cv::cvtColor(*decoded, bgra, cv::COLOR_BGR2BGRA); break;
    case 4: bgra = *decoded; break;
    default: return std::nullopt;
  }
  return bgra;
}

// Whether every pixel of a BGRA image has full alpha; read in place.
bool fullyOpaque(const cv::Mat& bgra) {
  for (int y = 0; y < bgra.rows; ++y) {
    const uchar* row = bgra.ptr<uchar>(y);
    uchar all = 255;  // a row at a time, without a branch per pixel
    for (int x = 3; x < 4 * bgra.cols; x += 4) all &= row[x];
    if (all != 255) return false;
  }
  return true;
}

Image withPointSizeOf(const Image& source, cv::Mat pixels) {
  Image out;
  out.pixels = std::move(pixels);
  out.pointWidth = source.pointWidth;
  out.pointHeight = source.pointHeight;
  return out;
}

struct Clamped {
  double x, y, width, height;
};

std::optional<Clamped> clampRect(double x, double y, double width, double height) {
  x = std::clamp(x, 0.0, 1.0);
  y = std::clamp(y, 0.0, 1.0);
  width = std::max(0.0, std::min(width, 1 - x));
  height = std::max(0.0, std::min(height, 1 - y));
  if (!(width > 0.001) || !(height > 0.001)) return std::nullopt;
  return Clamped{x, y, width, height};
}

// Keeps the source where the mask is set and makes every other pixel fully transparent.
Image masked(const Image& image, const cv::Mat& keep) {
  cv::Mat out(image.pixels.size(), CV_8UC4, cv::Scalar(0, 0, 0, 0));
  image.pixels.copyTo(out, keep);
  return withPointSizeOf(image, out);
}

cv::Rect pixelBand(double x, double y, double w, double h, const cv::Size& size) {
  cv::Rect r(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
             static_cast<int>(std::ceil(x + w) - std::floor(x)), static_cast<int>(std::ceil(y + h) - std::floor(y)));
  return r & cv::Rect(0, 0, size.width, size.height);
}

// One screen step decodes the same PNG bytes more than once: the screenshot for recognition and
// again for the tile grid, the annotated copy moments after it was encoded. The last images that
// were encoded or decoded are kept beside their bytes, so that a repeat costs a comparison and a
// copy of the pixels instead of a decode. Equal bytes always decode to equal pixels, and every
// caller gets its own copy, so a hit is indistinguishable from a decode.
class RecentImages {
  struct Entry {
    std::string bytes;
    cv::Mat pixels;
  };

 public:
  static RecentImages& processWide() {
    static RecentImages recent;
    return recent;
  }

  // The remembered screens are the last step's: a program left alone forgets them.
  RecentImages() {
    base::IdleMemory::keep([this](base::IdleMemory::Clock::time_point now) {
      std::lock_guard lock(mutex_);
      if (now - lastUsed_ >= internal::kKeptWhileIdle) entries_.clear();
    });
  }

  // A copy (in `into` when it has the size and layout), or the remembered buffer itself for a
  // reader that never writes to it.
  std::optional<cv::Mat> find(std::string_view bytes, bool shared, cv::Mat into = {}) {
    std::lock_guard lock(mutex_);
    lastUsed_ = base::IdleMemory::Clock::now();
    for (const auto& entry : entries_)
      if (entry.bytes.size() == bytes.size() && std::memcmp(entry.bytes.data(), bytes.data(), bytes.size()) == 0) {
        if (shared) return entry.pixels;
        entry.pixels.copyTo(into);
        return into;
      }
    return std::nullopt;
  }

  // The buffer of the entry the next one will push out when no reader holds it (the entry is
  // forgotten), else nothing: a read-only decode made into it takes no fresh screen-sized block.
  cv::Mat unheldOldest() {
    std::lock_guard lock(mutex_);
    if (entries_.size() < kCapacity || !unheldWholeBuffer(entries_.back().pixels)) return {};
    cv::Mat pixels = std::move(entries_.back().pixels);
    entries_.pop_back();
    return pixels;
  }

  // Keeps `pixels` itself: the caller hands over a buffer that nobody else writes to.
  void remember(std::string_view bytes, cv::Mat pixels) {
    Entry entry = oldestToReuse();
    entry.bytes.assign(bytes);
    entry.pixels = std::move(pixels);
    keep(std::move(entry));
  }

  // Keeps a copy of `pixels`, in the buffers of the entry it pushes out when no reader holds
  // them: each screen would otherwise take a fresh screen-sized block (and its page faults).
  void rememberCopy(std::string_view bytes, const cv::Mat& pixels) {
    Entry entry = oldestToReuse();
    entry.bytes.assign(bytes);
    const bool reusable =
        unheldWholeBuffer(entry.pixels) && entry.pixels.size() == pixels.size() && entry.pixels.type() == pixels.type();
    if (!reusable) entry.pixels.release();
    pixels.copyTo(entry.pixels);
    keep(std::move(entry));
  }

 private:
  // The entry the next one will push out, taken out now (a lookup meanwhile decodes afresh).
  Entry oldestToReuse() {
    std::lock_guard lock(mutex_);
    if (entries_.size() < kCapacity) return {};
    Entry oldest = std::move(entries_.back());
    entries_.pop_back();
    return oldest;
  }

  void keep(Entry entry) {
    std::lock_guard lock(mutex_);
    lastUsed_ = base::IdleMemory::Clock::now();
    entries_.push_front(std::move(entry));
    while (entries_.size() > kCapacity) entries_.pop_back();
  }

  // The screenshot and its annotated copy.
  static constexpr std::size_t kCapacity = 2;
  std::mutex mutex_;
  std::deque<Entry> entries_;
  base::IdleMemory::Clock::time_point lastUsed_;
};

}  // namespace

// The encoder's speed-tuned form: one fixed row filter, the fastest deflate level and run-length
// matching. Screenshots are encoded on every step and decoded moments later; on screens this is
// about three times faster than trying every row filter, and the files come out no larger.
std::optional<std::string> ImageUtils::pngData(const Image& image) {
  if (image.empty()) return std::nullopt;
  // A fully opaque image (every screenshot) is written without its alpha channel: a quarter less
  // to filter and deflate, and decoding gives back the same opaque pixels.
  auto bytes = internal::encodePng(image.pixels, image.pixels.type() == CV_8UC4 && fullyOpaque(image.pixels));
  // Only the 8-bit BGRA pixels that decoding gives back are remembered as the bytes' image.
  if (bytes && image.pixels.type() == CV_8UC4) RecentImages::processWide().rememberCopy(*bytes, image.pixels);
  return bytes;
}

std::optional<std::string> ImageUtils::encodeWithProperties(const Image& image, double factor) {
  if (image.empty()) return std::nullopt;
  int quality = static_cast<int>(std::lround(std::clamp(factor, 0.0, 1.0) * 100));
  return internal::encodeJpeg(image.pixels, quality);
}

std::optional<std::string> ImageUtils::downscaledJPEGData(const Image& image, int longestSide, double factor) {
  if (image.empty() || longestSide <= 0) return std::nullopt;
  const int larger = std::max(image.pixelWidth(), image.pixelHeight());
  if (larger <= longestSide) return encodeWithProperties(image, factor);
  const double scale = static_cast<double>(longestSide) / larger;
  cv::Mat scaled;
  cv::resize(image.pixels, scaled,
             cv::Size(std::max(1, static_cast<int>(std::round(image.pixelWidth() * scale))),
                      std::max(1, static_cast<int>(std::round(image.pixelHeight() * scale)))),
             0, 0, cv::INTER_AREA);
  return encodeWithProperties(Image::fromPixels(scaled), factor);
}

std::optional<Image> ImageUtils::imageFromData(std::string_view data) { return internal::decodedImage(data, false); }

std::optional<Image> ImageUtils::readOnlyImageFromData(std::string_view data) {
  return internal::decodedImage(data, true);
}

std::optional<Image> internal::decodedImage(std::string_view data, bool readOnly) {
  if (data.empty()) return std::nullopt;
  auto& buffers = DecodedBuffers::processWide();
  auto& recent = RecentImages::processWide();
  cv::Mat handedOut = readOnly ? cv::Mat() : buffers.unheld(DecodedBuffers::handedOut);
  if (auto known = recent.find(data, readOnly, handedOut)) {
    if (!readOnly) buffers.keep(DecodedBuffers::handedOut, *known);
    return Image::fromPixels(std::move(*known));
  }
  // Read-only pixels stay remembered as they are handed out: they go into the buffer of the
  // remembered image they will push out, when nobody reads that one any more.
  if (readOnly) handedOut = recent.unheldOldest();
  // A PNG is decoded straight into the buffer a caller keeps; a JPEG into its own.
  const bool bgraFile = internal::decodesToBgra(data);
  auto decoded = internal::decodeImage(data, 1, bgraFile ? handedOut : buffers.unheld(DecodedBuffers::asStored));
  if (!decoded) return std::nullopt;
  const bool converting = decoded->type() != CV_8UC4;
  if (converting) buffers.keep(DecodedBuffers::asStored, *decoded);
  auto bgra = bgraOf(std::move(decoded), converting ? handedOut : cv::Mat());
  if (!bgra) return std::nullopt;
  if (readOnly) {
    recent.remember(data, *bgra);
  } else {
    buffers.keep(DecodedBuffers::handedOut, *bgra);
    recent.rememberCopy(data, *bgra);
  }
  return Image::fromPixels(*bgra);
}

std::optional<Image> internal::pixelsAsDecoded(const Image& image, bool readOnly) {
  const cv::Mat& pixels = image.pixels;
  if (pixels.empty() || pixels.depth() != CV_8U || pixels.channels() == 2 || pixels.channels() > 4) return std::nullopt;
  const bool bgra = pixels.channels() == 4;
  if (readOnly && bgra) return Image::fromPixels(pixels);
  auto& buffers = DecodedBuffers::processWide();
  cv::Mat out = readOnly ? cv::Mat() : buffers.unheld(DecodedBuffers::handedOut);
  if (bgra) {
    pixels.copyTo(out);
  } else {
    auto converted = bgraOf(pixels, std::move(out));
    if (!converted) return std::nullopt;
    out = std::move(*converted);
  }
  if (!readOnly) buffers.keep(DecodedBuffers::handedOut, out);
  return Image::fromPixels(std::move(out));
}

std::optional<Image> ImageUtils::reducedImageFromData(std::string_view data, int reduction) {
  auto bgra = bgraOf(internal::decodeImage(data, reduction));
  if (!bgra) return std::nullopt;
  return Image::fromPixels(std::move(*bgra));
}

std::optional<Image> ImageUtils::crop(const Image& image, double x, double y, double width, double height) {
  auto out = cropView(image, x, y, width, height);
  if (out) out->pixels = out->pixels.clone();
  return out;
}

std::optional<Image> ImageUtils::cropView(const Image& image, double x, double y, double width, double height) {
  auto c = clampRect(x, y, width, height);
  if (!c || image.empty()) return std::nullopt;
  const double W = image.pixelWidth(), H = image.pixelHeight();
  cv::Rect r = pixelBand(c->x * W, c->y * H, c->width * W, c->height * H, image.pixels.size());
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  Image out;
  out.pixels = image.pixels(r);
  out.pointWidth = r.width / image.density();
  out.pointHeight = r.height / image.density();
  return out;
}

std::optional<Image> ImageUtils::highlightRegion(const Image& image, VerticalAnchor vertical,
                                                 HorizontalAnchor horizontal, double heightFraction,
                                                 double widthFraction) {
  if (image.empty()) return std::nullopt;
  const double W = image.pixelWidth(), H = image.pixelHeight();
  double bandTop = 0, bandHeight = H, bandLeft = 0, bandWidth = W;
  if (vertical != VerticalAnchor::full) {
    bandHeight = heightFraction * H;
    bandTop = vertical == VerticalAnchor::top ? 0 : vertical == VerticalAnchor::bottom ? H - bandHeight : (H - bandHeight) / 2;
  }
  if (horizontal != HorizontalAnchor::full) {
    bandWidth = widthFraction * W;
    bandLeft = horizontal == HorizontalAnchor::left ? 0 : horizontal == HorizontalAnchor::right ? W - bandWidth : (W - bandWidth) / 2;
  }
  cv::Mat keep(image.pixels.size(), CV_8UC1, cv::Scalar(0));
  cv::Rect r = pixelBand(bandLeft, bandTop, bandWidth, bandHeight, keep.size());
  if (r.area() > 0) keep(r).setTo(255);
  return masked(image, keep);
}

std::optional<Image> ImageUtils::highlightRect(const Image& image, double x, double y, double width, double height) {
  auto c = clampRect(x, y, width, height);
  if (!c || image.empty()) return std::nullopt;
  const double W = image.pixelWidth(), H = image.pixelHeight();
  cv::Mat keep(image.pixels.size(), CV_8UC1, cv::Scalar(0));
  cv::Rect r = pixelBand(c->x * W, c->y * H, c->width * W, c->height * H, keep.size());
  if (r.area() > 0) keep(r).setTo(255);
  return masked(image, keep);
}

std::optional<Image> ImageUtils::clearMargins(const Image& image, double top, double bottom, double left, double right) {
  if (top == 0 && bottom == 0 && left == 0 && right == 0) return image;
  if (image.empty()) return std::nullopt;
  const double W = image.pixelWidth(), H = image.pixelHeight();
  top = std::clamp(top, 0.0, 1.0), bottom = std::clamp(bottom, 0.0, 1.0);
  left = std::clamp(left, 0.0, 1.0), right = std::clamp(right, 0.0, 1.0);
  // A copy with the margins cleared to transparent black, as a mask keeping the rest would give,
  // without the mask and without clearing the whole copy first.
  cv::Mat out = image.pixels.clone();
  for (cv::Rect r : {pixelBand(0, 0, W, top * H, out.size()), pixelBand(0, H - bottom * H, W, bottom * H, out.size()),
                     pixelBand(0, 0, left * W, H, out.size()), pixelBand(W - right * W, 0, right * W, H, out.size())})
    if (r.area() > 0) out(r).setTo(cv::Scalar::all(0));
  return withPointSizeOf(image, out);
}

Image ImageUtils::downscaleToWidth(const Image& image, double maxWidth) {
  if (!(image.pointWidth > 0) || !(image.pointHeight > 0) || image.empty()) return image;
  if (image.pointWidth <= maxWidth) {
    Image copy = image;
    copy.pixels = image.pixels.clone();
    return copy;
  }
  const double height = std::max(1.0, maxWidth / image.pointWidth * image.pointHeight);
  cv::Mat scaled;
  cv::resize(image.pixels, scaled, cv::Size(std::max(1, static_cast<int>(maxWidth)), std::max(1, static_cast<int>(height))),
             0, 0, cv::INTER_AREA);
  Image out;
  out.pixels = scaled;
  out.pointWidth = maxWidth;
  out.pointHeight = height;
  return out;
}

Image ImageUtils::combineSideBySide(const Image& left, const Image& right, RgbaColor background) {
  const double width = left.pointWidth + right.pointWidth;
  const double height = std::max(left.pointHeight, right.pointHeight);
  const double density = std::max(left.density(), right.density());
  const int pw = static_cast<int>(width * density), ph = static_cast<int>(height * density);
  if (pw <= 0 || ph <= 0) return left;
  cv::Mat canvas(ph, pw, CV_8UC4,
                 cv::Scalar(background.blue * 255, background.green * 255, background.red * 255, background.alpha * 255));
  auto place = [&](const Image& image, double x, double y) {
    if (image.empty()) return;
    cv::Mat scaled;
    cv::Size size(static_cast<int>(image.pointWidth * density), static_cast<int>(image.pointHeight * density));
    if (size.width <= 0 || size.height <= 0) return;
    cv::resize(image.pixels, scaled, size, 0, 0, cv::INTER_AREA);
    cv::Rect r = cv::Rect(static_cast<int>(x * density), static_cast<int>(y * density), size.width, size.height) &
                 cv::Rect(0, 0, pw, ph);
    scaled(cv::Rect(0, 0, r.width, r.height)).copyTo(canvas(r));
  };
  place(left, 0, (height - left.pointHeight) / 2);
  place(right, left.pointWidth, (height - right.pointHeight) / 2);
  Image out;
  out.pixels = canvas;
  out.pointWidth = width;
  out.pointHeight = height;
  return out;
}

std::optional<Image> ImageUtils::flattenOnBlack(const Image& image) {
  if (image.empty()) return std::nullopt;
  std::vector<cv::Mat> channels;
  cv::split(image.pixels, channels);
  cv::Mat alpha;
  channels[3].convertTo(alpha, CV_32F, 1.0 / 255);
  for (int i = 0; i < 3; ++i) {
    cv::Mat c;
    channels[i].convertTo(c, CV_32F);
    cv::multiply(c, alpha, c);
    c.convertTo(channels[i], CV_8U);
  }
  channels[3].setTo(255);
  cv::Mat out;
  cv::merge(channels, out);
  return withPointSizeOf(image, out);
}

std::optional<Image> ImageUtils::redrawRGB(const Image& image, int pixelWidth, int pixelHeight) {
  if (pixelWidth <= 0 || pixelHeight <= 0 || image.empty()) return std::nullopt;
  cv::Mat out;
  cv::resize(image.pixels, out, cv::Size(pixelWidth, pixelHeight), 0, 0, cv::INTER_CUBIC);
  return Image::fromPixels(out);
}

}  // namespace quarnel::vision
