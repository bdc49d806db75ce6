#include "app/vision/internal/image_codec.hpp"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared before it
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

// Both libraries report a failure by a long jump back to the call that began the work. No
// object with a destructor lives between that call and the jump in the functions below: the
// pixels and the output are the callers', created before the jump point, and only written.

namespace quarnel::vision::internal {
namespace {

// ---- PNG ----

struct PngSource {
  const unsigned char* data;
  std::size_t size, offset;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->offset < length) png_error(png, "the data ends early");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

void writePngBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A damaged file is a plain "no image" to the caller, never a line on standard error.
[[noreturn]] void failPng(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePngWarning(png_structp, png_const_charp) {}

// Rows pass between libpng and OpenCV's vectorised conversions a strip at a time, in a strip
// buffer of the caller's (so that it outlives a jump).
constexpr int kStripRows = 32;

// Every layout comes out as BGRA, the layout every caller works in, without a full-screen
// buffer of the file's own layout beside it: a screen without alpha (the common case) is read
// as BGR a strip at a time and widened by OpenCV; any other layout is expanded by libpng.
bool decodePng(std::string_view bytes, cv::Mat& strip, cv::Mat& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, readPngBytes);
  png_read_info(png, info);
  const png_byte colour = png_get_color_type(png, info);
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  // Interlaced rows come back pass after pass, each pass filling in the last one's rows.
  const bool inStrips = !alpha && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
  png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (!inStrips) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // opaque where the file has no alpha
  // Strips come out in the file's order and are widened and turned into the toolkit's by
  // OpenCV's vectorised conversion; libpng would turn every pixel one at a time.
  if (!inStrips) png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (png_get_channels(png, info) != (inStrips ? 3 : 4) || width == 0 || height == 0 || width > 1u << 15 ||
      height > 1u << 15)
    png_error(png, "unsupported layout");
  out.create(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
  if (inStrips) {
    strip.create(kStripRows, out.cols, CV_8UC3);
    for (int top = 0; top < out.rows; top += kStripRows) {
      const int rows = std::min(kStripRows, out.rows - top);
      for (int y = 0; y < rows; ++y) png_read_row(png, strip.ptr(y), nullptr);
      cv::Mat target = out.rowRange(top, top + rows);
      cv::cvtColor(strip.rowRange(0, rows), target, cv::COLOR_RGB2BGRA);
    }
  } else {
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < out.rows; ++y) png_read_row(png, out.ptr(y), nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Rows are handed to the writer in its channel order a strip at a time, converted into `strip`,
// instead of having the writer swap and drop channels pixel by pixel.

bool encodePngInto(const cv::Mat& pixels, bool withoutAlpha, cv::Mat& strip, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, writePngBytes, nullptr);
  const int channels = pixels.channels();
  const bool stripped = withoutAlpha && channels == 4;
  const int type = channels == 1                    ? PNG_COLOR_TYPE_GRAY
                   : channels == 3 || stripped ? PNG_COLOR_TYPE_RGB
                                                    : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.cols), static_cast<png_uint_32>(pixels.rows), 8, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  const int conversion = channels == 3 ? cv::COLOR_BGR2RGB : stripped ? cv::COLOR_BGRA2RGB : cv::COLOR_BGRA2RGBA;
  for (int top = 0; top < pixels.rows; top += kStripRows) {
    const int rows = std::min(kStripRows, pixels.rows - top);
    if (channels == 1) {
      for (int y = top; y < top + rows; ++y) png_write_row(png, const_cast<png_bytep>(pixels.ptr(y)));
      continue;
    }
    cv::cvtColor(pixels.rowRange(top, top + rows), strip, conversion);
    for (int y = 0; y < rows; ++y) png_write_row(png, strip.ptr(y));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- JPEG ----

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void failJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
void ignoreJpegMessage(j_common_ptr, int) {}

bool decodeJpeg(std::string_view bytes, int reduction, cv::Mat& out) {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = failJpeg;
  failure.manager.emit_message = ignoreJpegMessage;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) failJpeg(reinterpret_cast<j_common_ptr>(&info));
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(reduction);
  jpeg_start_decompress(&info);
  out.create(static_cast<int>(info.output_height), static_cast<int>(info.output_width), grey ? CV_8UC1 : CV_8UC3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.ptr(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

struct JpegOutput {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool encodeJpegInto(const cv::Mat& pixels, int quality, JpegOutput& output) {
  jpeg_compress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = failJpeg;
  failure.manager.emit_message = ignoreJpegMessage;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output.buffer, &output.size);
  info.image_width = static_cast<JDIMENSION>(pixels.cols);
  info.image_height = static_cast<JDIMENSION>(pixels.rows);
  info.input_components = pixels.channels();
  info.in_color_space = pixels.channels() == 1 ? JCS_GRAYSCALE : pixels.channels() == 3 ? JCS_EXT_BGR : JCS_EXT_BGRA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.ptr(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool isPng(std::string_view bytes) { return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(std::string_view bytes) { return bytes.size() >= 3 && std::memcmp(bytes.data(), "\xff\xd8\xff", 3) == 0; }

}  // namespace

std::optional<cv::Mat> decodeImage(std::string_view bytes, int reduction, cv::Mat into) {
  if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8) return std::nullopt;
  cv::Mat out = std::move(into);
  cv::Mat strip;
  if (isPng(bytes) ? decodePng(bytes, strip, out) : isJpeg(bytes) && decodeJpeg(bytes, reduction, out)) return out;
  return std::nullopt;
}

bool decodesToBgra(std::string_view bytes) { return isPng(bytes); }

std::optional<std::string> encodePng(const cv::Mat& pixels, bool withoutAlpha) {
  if (pixels.empty() || pixels.depth() != CV_8U || pixels.channels() == 2 || pixels.channels() > 4) return std::nullopt;
  std::string out;
  cv::Mat strip;
  if (!encodePngInto(pixels, withoutAlpha, strip, out)) return std::nullopt;
  return out;
}

std::optional<std::string> encodeJpeg(const cv::Mat& pixels, int quality) {
  if (pixels.empty() || pixels.depth() != CV_8U || pixels.channels() == 2 || pixels.channels() > 4) return std::nullopt;
  JpegOutput output;
  const bool written = encodeJpegInto(pixels, std::clamp(quality, 0, 100), output);
  std::optional<std::string> out;
  if (written) out.emplace(reinterpret_cast<const char*>(output.buffer), output.size);
  std::free(output.buffer);
  return out;
}

}  // namespace quarnel::vision::internal
