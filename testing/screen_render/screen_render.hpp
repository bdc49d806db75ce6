// Draws a phone-like screen of labelled elements into PNG bytes with real fonts, for tests and
// stand-in devices that need screenshots whose text and element boxes are known exactly.
// Text is laid out with Pango in the DejaVu Sans family; nothing here depends on the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::testing {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// A box in pixels, origin at the top-left corner, y growing downward.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

enum class TextAlignment { leading, center, trailing };

// What an element draws besides (or instead of) its text.
enum class ElementShape {
  none,             // text only, on the screen's background
  filledRectangle,  // `frame` filled with `fill`
  roundedRectangle, // `frame` filled with `fill`, corners rounded by a sixth of the shorter side
  outlinedRectangle,// a 2-pixel border of `fill` around `frame`
  circleIcon,       // a filled circle inscribed in `frame`
  pictureIcon,      // a framed picture: a sky, a sun and two hills inside `frame`
  // Unlabelled glyphs of one size and colour, for screens with several icons that look alike:
  // each is inscribed in the square centred in `frame` and filled with `fill`.
  starIcon,         // a five-pointed star, one point up
  triangleIcon,     // a triangle pointing right, as a play button
  plusIcon,         // a plus sign whose bars are a third of the square wide
  ringIcon,         // a circle outline a sixth of the square thick, the background inside
  photo,            // the PNG file `imageFile`, scaled to cover `frame` and cut to it
};

struct ScreenElement {
  std::string text;  // UTF-8; empty for a plain shape
  PixelRect frame;   // where the element sits; the text is laid out inside it
  ElementShape shape = ElementShape::none;
  Rgb fill{255, 255, 255};
  Rgb textColor{0, 0, 0};
  double fontSize = 32;  // in pixels
  bool bold = false;
  TextAlignment alignment = TextAlignment::center;
  int padding = 0;  // inset of the text from the frame's left and right edges
  std::string imageFile{};  // the picture of a `photo`
};

struct Screen {
  int width = 1080;
  int height = 2400;
  Rgb background{255, 255, 255};
  std::vector<ScreenElement> elements;
};

// Where one element's text was drawn: the ink box of the laid-out lines, in pixels.
struct DrawnText {
  std::size_t elementIndex = 0;
  std::string text;
  PixelRect box;
};

struct RenderedScreen {
  std::string png;               // the PNG bytes
  std::vector<DrawnText> texts;  // one entry for each element with a non-empty text, in order
};

// Renders the screen; elements are painted in order, later ones on top. Throws
// std::runtime_error when the size is not positive, a photo's file cannot be read or the image
// cannot be encoded.
RenderedScreen renderScreen(const Screen& screen);

}  // namespace quarnel::testing
