/*
 * Turns JPEG or PNG bytes into packed 8-bit RGB, shrinks the result, paints touch marks on it and
 * compresses it to JPEG. Pixel (x, y) starts at (y * width + x) * 3 in `rgb`, a layout shared by
 * the decoders, the scaler, the painter and the encoder. Marks are first collected as coverage in
 * a mask, whose blurred copy becomes their shadow. libjpeg reports fatal errors through a callback
 * that jumps back into the calling function, so both JPEG functions set the jump target before
 * creating their codec object.
 */
#include "mcp/internal/trace_image.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>

#include <jpeglib.h>
#include <png.h>

#include "base/base64.hpp"
#include "base/files.hpp"

namespace quarnel::mcp::trace {

namespace {

// `base` has to stay the first member: libjpeg keeps only a pointer to it, and onError casts that
// pointer back to the whole struct to reach `jump`.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit never returns, and its default one ends the process. The jump
// makes setjmp in the decoder or encoder return 1 instead.
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
// Drops warnings and trace messages, so a JPEG with damage that libjpeg can work around still
// decodes, without output on stderr.
void onMessage(j_common_ptr, int) {}

// The EXIF orientation (1-8) in an APP1 marker, or 1.
int exifOrientation(const jpeg_saved_marker_ptr markers) {
  // A null list gives 1. A marker without the orientation tag does not end the search; the next
  // one is tried.
  for (auto marker = markers; marker; marker = marker->next) {
    // 14 bytes are the 6-byte Exif prefix plus the 8-byte TIFF header, so the reads of `tiff[0]`
    // and of the offset at 4 stay inside the marker.
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 14) continue;
    const std::uint8_t* data = marker->data;
    // APP1 also carries other data such as XMP. The explicit length 6 is needed because the prefix
    // ends in two NUL bytes.
    if (std::string_view(reinterpret_cast<const char*>(data), 6) != std::string_view("Exif\0\0", 6)) continue;
    const std::uint8_t* tiff = data + 6;
    // Offsets in the TIFF block count from its own header, so the length used for bounds checks
    // leaves out the prefix.
    std::size_t length = marker->data_length - 6;
    bool little = tiff[0] == 'I';
    auto read16 = [&](std::size_t at) -> unsigned {
      // Reading past the end gives 0, which matches no tag. A truncated block or a wild offset
      // therefore ends in orientation 1.
      if (at + 2 > length) return 0;
      return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto read32 = [&](std::size_t at) -> std::size_t {
      if (at + 4 > length) return 0;
      return little ? std::size_t(tiff[at]) | std::size_t(tiff[at + 1]) << 8 | std::size_t(tiff[at + 2]) << 16 |
                          std::size_t(tiff[at + 3]) << 24
                    : std::size_t(tiff[at]) << 24 | std::size_t(tiff[at + 1]) << 16 | std::size_t(tiff[at + 2]) << 8 |
                          std::size_t(tiff[at + 3]);
    };
    std::size_t ifd = read32(4);
    unsigned entries = read16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
      // A directory is a 2-byte count followed by 12-byte entries. With the directory at 8, entry
      // 1 starts at 8 + 2 + 12 = 22 and its value at 30.
      std::size_t entry = ifd + 2 + i * 12;
      if (read16(entry) == 0x0112) {
        unsigned value = read16(entry + 8);
        // Anything outside 1 to 8 becomes 1, so `oriented` gets only values it has a mapping for.
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
    }
  }
  return 1;
}

// Moves each source pixel to its upright place. Orientations 5 to 8 exchange the sides: for 6, a 4
// × 2 image becomes 2 × 4 and pixel (0, 0) lands at (1, 0), the top right corner, which is a
// quarter turn clockwise.
Image oriented(const Image& image, int orientation) {
  if (orientation == 1) return image;
  bool swap = orientation >= 5;
  Image out{swap ? image.height : image.width, swap ? image.width : image.height, {}};
  out.rgb.resize(image.rgb.size());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      int W = image.width, H = image.height, nx = x, ny = y;
      switch (orientation) {
        case 2: nx = W - 1 - x; break;
        case 3: nx = W - 1 - x; ny = H - 1 - y; break;
        case 4: ny = H - 1 - y; break;
        case 5: nx = y; ny = x; break;
        case 6: nx = H - 1 - y; ny = x; break;
        case 7: nx = H - 1 - y; ny = W - 1 - x; break;
        case 8: nx = y; ny = W - 1 - x; break;
      }
      // The target index uses `out.width`, not `W`, since the row length differs once the sides
      // are exchanged.
      std::copy_n(&image.rgb[(std::size_t(y) * W + x) * 3], 3, &out.rgb[(std::size_t(ny) * out.width + nx) * 3]);
    }
  }
  return out;
}

}  // namespace

namespace {

bool isPng(const std::string& bytes) { return bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(const std::string& bytes) {
  // Plain char may be signed, and then 0xFF would read as -1 and never match; hence the casts.
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8;
}

// A PNG as 8-bit sRGB; transparency is laid over black, as drawing it into an opaque bitmap does.
std::optional<Image> decodePng(const std::string& bytes) {
  png_image png{};
  // libpng checks this field first and refuses the image if it is not set.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  // A frame is a phone's screen: anything beyond 2^14 on a side is no frame and is not decoded.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    // After a successful begin, `png` owns decoder state, so leaving before the finishing read has
    // to release it.
    png_image_free(&png);
    return std::nullopt;
  }
  // Must be set between begin and finish: it selects three bytes per pixel, and PNG_IMAGE_SIZE
  // below is computed from it. At the largest accepted size that is 16384 * 16384 * 3 =
  // 805,306,368 bytes, which still fits 32 bits.
  png.format = PNG_FORMAT_RGB;
  Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  // With a null background libpng composes transparent pixels onto what the buffer already holds.
  // The resize above filled it with zeros, which is where the black comes from. Row stride 0 means
  // rows without padding.
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

std::optional<Image> decodeJpeg(const std::string& bytesIn) {
  const std::string* bytes = &bytesIn;
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  Image image;
  // Returns 0 when first called and 1 when onError jumps here. `info` starts zeroed, so destroying
  // it is valid even if creation itself failed.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<unsigned long>(bytes->size()));
  // Has to precede jpeg_read_header, as libjpeg otherwise discards APP1 while parsing. The limit
  // 0xFFFF keeps the marker whole.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header chooses a default output space and jpeg_start_decompress fixes it, so the
  // override belongs between them. It also turns greyscale files into three channels.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.rgb.resize(std::size_t(image.width) * image.height * 3);
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances `output_scanline`, so the row pointer is worked out again for
    // each call.
    JSAMPROW row = &image.rgb[std::size_t(info.output_scanline) * image.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  // Read before jpeg_finish_decompress, which releases the saved markers.
  int orientation = exifOrientation(info.marker_list);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return oriented(image, orientation);
}

}  // namespace

// The leading bytes decide the format, not the file extension. An unreadable file, an unknown
// format and a failed decode all give nullopt.
std::optional<Image> decodeImageFile(const std::filesystem::path& file) {
  auto bytes = base::readFile(file);
  if (!bytes) return std::nullopt;
  if (isJpeg(*bytes)) return decodeJpeg(*bytes);
  if (isPng(*bytes)) return decodePng(*bytes);
  return std::nullopt;
}

// Scales so that the longer side becomes `maxSide`; an image already within it is returned at its
// own size. The test for 0 keeps the division below valid.
Image downscaled(const Image& image, int maxSide) {
  int longer = std::max(image.width, image.height);
  if (longer <= maxSide || longer == 0) return image;
  double scale = double(maxSide) / longer;
  // A very narrow image could round to 0 pixels, so each side keeps at least 1.
  int width = std::max(1, int(std::lround(image.width * scale)));
  int height = std::max(1, int(std::lround(image.height * scale)));
  Image out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  // Area averaging: each output pixel is the mean of the source pixels it covers.
  for (int y = 0; y < height; ++y) {
    // Spans meet without gap or overlap, since each ends where the next begins. For 2532 rows
    // reduced to 800 the step is 3.165: output row 0 averages rows 0 to 2, row 1 rows 3 to 5, and
    // row 6 the four rows 18 to 21.
    int y0 = int(std::floor(double(y) * image.height / height));
    int y1 = std::max(y0 + 1, int(std::floor(double(y + 1) * image.height / height)));
    for (int x = 0; x < width; ++x) {
      int x0 = int(std::floor(double(x) * image.width / width));
      int x1 = std::max(x0 + 1, int(std::floor(double(x + 1) * image.width / width)));
      unsigned long sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1 && sy < image.height; ++sy)
        for (int sx = x0; sx < x1 && sx < image.width; ++sx)
          for (int c = 0; c < 3; ++c) sum[c] += image.rgb[(std::size_t(sy) * image.width + sx) * 3 + c];
      // Counts just the pixels that were summed, and at least 1 so that the division holds when a
      // source side is 0.
      unsigned long count = std::max(1, (std::min(y1, image.height) - y0) * (std::min(x1, image.width) - x0));
      for (int c = 0; c < 3; ++c) out.rgb[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t(sum[c] / count);
    }
  }
  return out;
}

namespace {

struct Point {
  double x, y;
};

// Coverage of round-capped strokes of width `lineWidth`, one value per pixel.
class StrokeMask {
 public:
  StrokeMask(int width, int height, double lineWidth)
      : width_(width), height_(height), half_(lineWidth / 2), coverage_(std::size_t(width) * height, 0.f) {}

  // Visits the pixels near the line, measures the distance from each pixel centre to the nearest
  // point of the segment and turns it into coverage. Parts outside the image are clipped by the
  // loop bounds.
  void segment(Point a, Point b) {
    int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - half_ - 1)));
    int x1 = std::min(width_ - 1, int(std::ceil(std::max(a.x, b.x) + half_ + 1)));
    int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - half_ - 1)));
    int y1 = std::min(height_ - 1, int(std::ceil(std::max(a.y, b.y) + half_ + 1)));
    double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        double px = x + 0.5, py = y + 0.5;
        // `t` is the position of the nearest point, 0 at `a` and 1 at `b`; clamping it makes the
        // caps round. When both ends coincide it stays 0, which avoids dividing by 0 and draws a
        // dot.
        double t = length2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
        double distance = std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
        // The edge fades over one pixel. With `half_` 1, a distance of 0.5 gives 1, a distance of
        // 1 gives 0.5 and a distance of 1.5 gives 0.
        float value = float(std::clamp(half_ - distance + 0.5, 0.0, 1.0));
        float& cell = coverage_[std::size_t(y) * width_ + x];
        // The maximum, not the sum, keeps overlapping strokes, such as the two arms at a corner,
        // from thickening each other's soft edge.
        cell = std::max(cell, value);
      }
    }
  }

  const std::vector<float>& coverage() const { return coverage_; }

 private:
  int width_, height_;
  double half_;
  std::vector<float> coverage_;
};

// Blurs rows into `pass`, then columns of `pass` into `out`; a Gaussian separates this way, so a
// pixel costs two short sums instead of a square. `sigma` must be above 0. For sigma 1.5 the
// radius is ceil(4.5) = 5 and the kernel has 11 weights.
std::vector<float> gaussianBlur(const std::vector<float>& input, int width, int height, double sigma) {
  int radius = std::max(1, int(std::ceil(sigma * 3)));
  std::vector<float> kernel(std::size_t(2 * radius + 1));
  float total = 0;
  for (int i = -radius; i <= radius; ++i) total += kernel[std::size_t(i + radius)] = float(std::exp(-i * i / (2 * sigma * sigma)));
  // Weights that add up to 1 leave evenly covered areas unchanged.
  for (auto& weight : kernel) weight /= total;
  std::vector<float> pass(input.size()), out(input.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      for (int i = -radius; i <= radius; ++i) {
        // Beyond the border the edge pixel is repeated, so the shadow does not fade there.
        int sx = std::clamp(x + i, 0, width - 1);
        sum += input[std::size_t(y) * width + sx] * kernel[std::size_t(i + radius)];
      }
      pass[std::size_t(y) * width + x] = sum;
    }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      for (int i = -radius; i <= radius; ++i) {
        int sy = std::clamp(y + i, 0, height - 1);
        sum += pass[std::size_t(sy) * width + x] * kernel[std::size_t(i + radius)];
      }
      out[std::size_t(y) * width + x] = sum;
    }
  return out;
}

void brackets(StrokeMask& mask, Point centre, double imageWidth) {
  double h = 0.055 * imageWidth;
  double a = 2 * (0.4 * h);
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      Point corner{centre.x + sx * h, centre.y + sy * h};
      mask.segment({corner.x - sx * a, corner.y}, corner);
      mask.segment(corner, {corner.x, corner.y - sy * a});
    }
}

}  // namespace

// Touch coordinates are fractions of the image's sides, so the same touch fits any scale. An image
// without pixels gives nullopt; an empty touch list gives an unchanged copy.
std::optional<Image> annotate(const Image& image, const std::vector<Touch>& touches) {
  if (image.width < 1 || image.height < 1) return std::nullopt;
  double lineWidth = std::max(0.006 * image.width, 2.0);
  StrokeMask mask(image.width, image.height, lineWidth);
  for (const auto& touch : touches) {
    Point start{touch.x * image.width, touch.y * image.height};
    // Only a touch with both end coordinates is a drag; with one of them it is drawn as a tap.
    if (touch.endX && touch.endY) {
      Point end{*touch.endX * image.width, *touch.endY * image.height};
      mask.segment(start, end);
      brackets(mask, end, image.width);
    }
    brackets(mask, start, image.width);
  }
  // The shadow: black at 0.8 behind the strokes, blurred over 1.5 line widths.
  auto shadow = gaussianBlur(mask.coverage(), image.width, image.height, 1.5 * lineWidth / 2);
  Image out = image;
  const float stroke[3] = {0.f, 0.9f * 255.f, 0.9f * 255.f};
  for (std::size_t i = 0; i < mask.coverage().size(); ++i) {
    float shade = std::min(1.f, shadow[i]) * 0.8f;
    float cover = mask.coverage()[i];
    for (int c = 0; c < 3; ++c) {
      // Shadow first, stroke on top, so the stroke keeps its colour. A white pixel with shadow 0.5
      // and no stroke becomes 255 * (1 - 0.4) = 153; full coverage replaces the pixel altogether.
      float value = out.rgb[i * 3 + c] * (1 - shade);
      value = value * (1 - cover) + stroke[c] * cover;
      out.rgb[i * 3 + c] = std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  return out;
}

std::optional<std::string> encodeJpeg(const Image& image, int quality) {
  if (image.width < 1 || image.height < 1) return std::nullopt;
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  // Null and 0 tell jpeg_mem_dest to allocate the buffer itself, with malloc; this function has to
  // free it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs `in_color_space` to be set already, and resets the quality, so jpeg_set_quality has to
  // come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The API takes non-const rows, though the encoder only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[std::size_t(info.next_scanline) * image.width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // `buffer` and `size` are final only once jpeg_finish_compress has run, and the copy must be
  // made before the buffer is freed.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::string base64(const std::string& bytes) { return base::encodeBase64(bytes); }

}  // namespace quarnel::mcp::trace
