#include "app/ui/qt/preview/device_preview_model.hpp"

#include <QGuiApplication>
#include <QBuffer>
#include <QPixmap>

#include <memory>

#include <gtest/gtest.h>

#include "app/ui/qt/tests/test_application.hpp"

namespace quarnel::ui::qt {
namespace {

// A stream frame of the given size: every pixel B=0x10, G=0x20, R=0x30, A=0xff.
std::shared_ptr<injection::PreviewFrame> streamFrame(int width, int height) {
  auto pixels = std::make_shared<platform::direct_stream::PixelBuffer>();
  pixels->width = width;
  pixels->height = height;
  pixels->bgra.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels->bgra.size(); i += 4) {
    pixels->bgra[i] = 0x10;
    pixels->bgra[i + 1] = 0x20;
    pixels->bgra[i + 2] = 0x30;
    pixels->bgra[i + 3] = 0xff;
  }
  auto frame = std::make_shared<injection::PreviewFrame>();
  frame->pixels = std::move(pixels);
  return frame;
}

// A frame shown at its own size is the stream's buffer, kept alive by the image after the
// stream let the frame go; a larger one is scaled into the room, its aspect kept. Either way
// the pixmap the software renderer draws from shares the image instead of converting a copy.
TEST(PreviewFrameImage, SharesTheStreamBufferAtItsOwnSizeAndScalesLargerFrames) {
  testApplication();
  struct Case {
    const char* name;
    int width, height;
    QSize fit;
    QSize expected;
    bool sharesStream;
  };
  const Case cases[] = {
      {"no room given", 54, 120, {}, {54, 120}, true},
      {"fits the room", 54, 120, {60, 124}, {54, 120}, true},
      {"taller than the room", 54, 120, {60, 60}, {27, 60}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = streamFrame(c.width, c.height);
    const uchar* streamBits = frame->pixels->bgra.data();
    const std::weak_ptr<const platform::direct_stream::PixelBuffer> stream = frame->pixels;
    QImage image = previewFrameImage(*frame, c.fit);
    frame.reset();  // the stream moved on
    EXPECT_EQ(image.size(), c.expected);
    EXPECT_EQ(image.constBits() == streamBits, c.sharesStream);
    EXPECT_EQ(!stream.expired(), c.sharesStream);
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(0x30, 0x20, 0x10));
    EXPECT_EQ(QPixmap::fromImage(image).toImage().constBits(), image.constBits());
    image = QImage();
    EXPECT_TRUE(stream.expired());
  }
}

// An encoded screenshot is decoded into the form the renderer shares too: one without an alpha
// channel as RGB32, one with it premultiplied.
TEST(PreviewFrameImage, DecodedScreenshotsTakeTheRenderersForm) {
  testApplication();
  for (const bool translucent : {false, true}) {
    SCOPED_TRACE(translucent ? "translucent" : "opaque");
    // A device's screenshot has no alpha channel; a picture with one may be translucent.
    QImage source(8, 16, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    source.fill(translucent ? qRgba(0x30, 0x20, 0x10, 0x80) : qRgb(0x30, 0x20, 0x10));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    injection::PreviewFrame frame;
    frame.encoded.assign(png.begin(), png.end());
    const QImage image = previewFrameImage(frame, QSize(4, 8));
    EXPECT_EQ(image.size(), QSize(4, 8));
    EXPECT_EQ(image.format(), translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    EXPECT_EQ(QPixmap::fromImage(image).toImage().constBits(), image.constBits());
  }
}

}  // namespace
}  // namespace quarnel::ui::qt
