/*
 * Renders small screens, turns the PNG bytes back into pixels with cairo, and checks chosen points
 * and text boxes against positions worked out from the element frames. decode() yields a Decoded
 * that owns the surface, and Decoded::at and darkPixels read from it. The sample points are picked
 * by hand from the frame numbers, so moving a frame means moving its points too.
 */
#include "testing/screen_render/screen_render.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace quarnel::testing {
namespace {

struct Decoded {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface{nullptr, cairo_surface_destroy};
  // Finds the row through the stride, since cairo may pad rows. The pixel is a native-endian
  // 32-bit word with red in bits 16 to 23. Coordinates are not checked, so they must lie inside
  // the image.
  Rgb at(int x, int y) const {
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return Rgb{static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel)};
  }
  int width() const { return cairo_image_surface_get_width(surface.get()); }
  int height() const { return cairo_image_surface_get_height(surface.get()); }
};

// Feeds the string to cairo through a read callback that reports an error rather than run past the
// end. On failure cairo returns an error surface, not null, whose width and height are 0, so a
// size assertion placed before the first at() stops the test.
Decoded decode(const std::string& png) {
  struct Reader {
    const std::string* bytes;
    std::size_t offset = 0;
  } reader{&png};
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->offset + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->bytes->data() + r->offset, length, data);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
  };
  Decoded d;
  d.surface.reset(cairo_image_surface_create_from_png_stream(read, &reader));
  return d;
}

// Judges by red alone: black text counts as dark on white, but so would a blue such as {0, 90,
// 200}. The right and bottom edges are exclusive, and the box must lie inside the image.
int darkPixels(const Decoded& d, PixelRect r) {
  int count = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x)
      if (d.at(x, y).r < 128) ++count;
  return count;
}

TEST(ScreenRender, DrawsShapesAndReportsWhereTheTextInkLies) {
  Screen screen{.width = 400, .height = 300, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back({.text = "Log in", .frame = {50, 50, 300, 80}, .shape = ElementShape::filledRectangle,
                             .fill = {0, 90, 200}, .textColor = {255, 255, 255}, .fontSize = 30, .bold = true});
  screen.elements.push_back({.text = "Settings", .frame = {20, 200, 360, 60}, .textColor = {0, 0, 0},
                             .fontSize = 28, .alignment = TextAlignment::leading, .padding = 10});
  screen.elements.push_back({.text = "", .frame = {350, 10, 40, 40}, .shape = ElementShape::circleIcon, .fill = {200, 0, 0}});

  RenderedScreen rendered = renderScreen(screen);
  // A PNG starts with a non-text byte, and the letters follow from byte 1.
  ASSERT_EQ(rendered.png.substr(1, 3), "PNG");
  // Three elements but two entries: the icon has no text.
  ASSERT_EQ(rendered.texts.size(), 2u);
  EXPECT_EQ(rendered.texts[0].elementIndex, 0u);
  EXPECT_EQ(rendered.texts[1].text, "Settings");

  Decoded image = decode(rendered.png);
  ASSERT_EQ(image.width(), 400);
  ASSERT_EQ(image.height(), 300);
  // Five pixels in from the button's corner at (50, 50), well left of the centred label.
  EXPECT_EQ(image.at(55, 55).b, 200);   // the button's fill
  EXPECT_EQ(image.at(370, 30).r, 200);  // the icon
  EXPECT_EQ(image.at(5, 5).g, 255);     // background

  // The white label sits inside the button; the dark label starts at the padding.
  const PixelRect login = rendered.texts[0].box;
  EXPECT_GT(login.x, 50);
  EXPECT_LT(login.x + login.width, 350);
  EXPECT_GT(login.height, 15);
  const PixelRect settings = rendered.texts[1].box;
  // Frame x 20 plus padding 10 gives 30; the slack allows for the blank space at the side of the
  // first glyph.
  EXPECT_NEAR(settings.x, 30, 4);
  // Together these two checks tie the box to real ink: enough dark pixels inside it, and none in a
  // strip starting two pixels past its right edge.
  EXPECT_GT(darkPixels(image, settings), settings.width * settings.height / 10);
  EXPECT_EQ(darkPixels(image, {settings.x + settings.width + 2, settings.y, 20, settings.height}), 0);
}

TEST(ScreenRender, DrawsGlyphIconsInsideTheSquareOfTheirFrame) {
  struct Case {
    ElementShape shape;
    PixelRect frame;
    std::vector<std::pair<int, int>> inside, outside;
  };
  // Points sit clear of the edges, where anti-aliasing would mix colours and break the exact
  // comparisons. For the ring, the band is 100 / 6, about 17 pixels, so (305, 50) is on it and the
  // centre (350, 50) is in the hole. In the wide frame the square spans x 100 to 200, so (103,
  // 150) is filled and (20, 150) is not.
  const std::vector<Case> cases{
      {ElementShape::starIcon, {0, 0, 100, 100}, {{50, 50}, {50, 5}, {85, 39}}, {{10, 10}, {71, 22}, {50, 98}}},
      {ElementShape::triangleIcon, {100, 0, 100, 100}, {{130, 50}, {195, 50}, {112, 90}}, {{190, 10}, {105, 50}}},
      {ElementShape::plusIcon, {200, 0, 100, 100}, {{250, 50}, {250, 3}, {203, 50}}, {{210, 10}, {290, 90}}},
      {ElementShape::ringIcon, {300, 0, 100, 100}, {{305, 50}, {350, 5}}, {{350, 50}, {310, 10}}},
      // A wide frame: the glyph keeps to the square in its middle.
      {ElementShape::plusIcon, {0, 100, 300, 100}, {{150, 150}, {103, 150}}, {{20, 150}, {280, 150}}},
  };
  Screen screen{.width = 400, .height = 200, .background = {255, 255, 255}, .elements = {}};
  for (const auto& c : cases) screen.elements.push_back({.text = "", .frame = c.frame, .shape = c.shape, .fill = {200, 0, 0}});
  Decoded image = decode(renderScreen(screen).png);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    for (auto [x, y] : c.inside) {
      SCOPED_TRACE(::testing::Message() << "inside " << x << "," << y);
      EXPECT_EQ(image.at(x, y).r, 200);
      EXPECT_EQ(image.at(x, y).g, 0);
    }
    for (auto [x, y] : c.outside) {
      SCOPED_TRACE(::testing::Message() << "outside " << x << "," << y);
      // Green separates the two best: 0 in the fill, 255 in the background.
      EXPECT_EQ(image.at(x, y).g, 255);
    }
  }
}

TEST(ScreenRender, RefusesAnEmptyScreen) {
  EXPECT_THROW(renderScreen(Screen{.width = 0, .height = 10, .background = {}, .elements = {}}), std::runtime_error);
}

}  // namespace
}  // namespace quarnel::testing
