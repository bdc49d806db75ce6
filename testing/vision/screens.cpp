/*
 * Builds the settings, login and feed screens as element lists from coordinates on a 1080 by 2400
 * design. Positions go through scaled(), while font sizes and padding are multiplied by the scale
 * at the call. Push order matters twice: later elements paint on top, and callers may address an
 * element by its index.
 */
#include "testing/vision/screens.hpp"

#include <cmath>

namespace quarnel::testing::vision {
namespace {

// Rounds position and size separately, so a far edge can land a pixel off: at scale 0.5, y 517 and
// height 3 become 259 and 2, ending at 261 where 520 alone would give 260.
PixelRect scaled(double scale, int x, int y, int w, int h) {
  auto s = [&](int v) { return static_cast<int>(std::lround(v * scale)); };
  return PixelRect{s(x), s(y), s(w), s(h)};
}

// `size` must already be scaled; `frame` likewise.
ScreenElement label(const char* text, PixelRect frame, double size, Rgb color, TextAlignment alignment, bool bold = false) {
  ScreenElement e;
  e.text = text;
  e.frame = frame;
  e.fontSize = size;
  e.textColor = color;
  e.alignment = alignment;
  e.bold = bold;
  return e;
}

// The text stays empty, so such an element gets no entry in the rendered texts unless the caller
// sets one.
ScreenElement shape(ElementShape kind, PixelRect frame, Rgb fill) {
  ScreenElement e;
  e.shape = kind;
  e.frame = frame;
  e.fill = fill;
  return e;
}

}  // namespace

Screen settingsScreen(double scale) {
  Screen screen;
  screen.width = static_cast<int>(std::lround(1080 * scale));
  screen.height = static_cast<int>(std::lround(2400 * scale));
  screen.background = {255, 255, 255};
  screen.elements.push_back(label("Settings", scaled(scale, 60, 120, 960, 120), 72 * scale, {0, 0, 0}, TextAlignment::leading, true));
  const char* rows[] = {"Wi-Fi", "Bluetooth", "Notifications", "Display", "Battery", "Privacy"};
  for (int i = 0; i < 6; ++i) {
    // Rows follow one another without gaps: the first covers 320 to 520, the last 1320 to 1520.
    const int y = 320 + i * 200;
    screen.elements.push_back(label(rows[i], scaled(scale, 60, y, 700, 200), 54 * scale, {20, 20, 20}, TextAlignment::leading));
    // 70 above, 60 of icon and 70 below fill the 200 of the row, which centres the icon.
    screen.elements.push_back(shape(ElementShape::circleIcon, scaled(scale, 940, y + 70, 60, 60), {120, 120, 130}));
    // The divider takes the last 3 units of the row, 197 to 200.
    screen.elements.push_back(shape(ElementShape::filledRectangle, scaled(scale, 60, y + 197, 960, 3), {220, 220, 220}));
  }
  return screen;
}

Screen loginScreen(double scale) {
  Screen screen;
  screen.width = static_cast<int>(std::lround(1080 * scale));
  screen.height = static_cast<int>(std::lround(2400 * scale));
  screen.background = {255, 255, 255};
  screen.elements.push_back(label("Welcome back", scaled(scale, 60, 300, 960, 140), 72 * scale, {0, 0, 0}, TextAlignment::center, true));
  ScreenElement email = shape(ElementShape::outlinedRectangle, scaled(scale, 90, 600, 900, 150), {150, 150, 150});
  email.text = "Email";
  email.textColor = {90, 90, 90};
  email.fontSize = 50 * scale;
  email.alignment = TextAlignment::leading;
  email.padding = static_cast<int>(std::lround(36 * scale));
  screen.elements.push_back(email);
  // Copied once the email field is complete, so that only the text and frame differ.
  ScreenElement password = email;
  password.text = "Password";
  password.frame = scaled(scale, 90, 820, 900, 150);
  screen.elements.push_back(password);
  // White on white, these two strips don't show, but they take indexes 3 and 4. That puts the
  // button at 5, the value of kLoginButtonElement; adding or removing an element before it breaks
  // that constant.
  screen.elements.push_back(shape(ElementShape::filledRectangle, scaled(scale, 0, 0, 1080, 4), {255, 255, 255}));
  screen.elements.push_back(shape(ElementShape::filledRectangle, scaled(scale, 0, 2396, 1080, 4), {255, 255, 255}));
  ScreenElement button = shape(ElementShape::roundedRectangle, scaled(scale, 90, 1060, 900, 160), {0, 90, 200});
  button.text = "Log in";
  button.textColor = {255, 255, 255};
  button.fontSize = 58 * scale;
  button.bold = true;
  screen.elements.push_back(button);
  screen.elements.push_back(label("Forgot password?", scaled(scale, 90, 1300, 900, 100), 46 * scale, {0, 90, 200}, TextAlignment::center));
  return screen;
}

// Tops fall at 320, 740 and 1160: 300 of picture and a gap of 120. feedScreen places its pictures
// with these same frames, so both agree at any scale.
std::vector<PixelRect> feedPictureFrames(double scale) {
  std::vector<PixelRect> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(scaled(scale, 60, 320 + i * 420, 450, 300));
  return frames;
}

Screen feedScreen(FeedPictures pictures, double scale) {
  Screen screen;
  screen.width = static_cast<int>(std::lround(1080 * scale));
  screen.height = static_cast<int>(std::lround(2400 * scale));
  screen.background = {255, 255, 255};
  screen.elements.push_back(label("Nature", scaled(scale, 60, 120, 960, 120), 72 * scale, {0, 0, 0}, TextAlignment::leading, true));
  const auto frames = feedPictureFrames(scale);
  const char* files[] = {"ladybird.png", "raindrops.png", "aqua.png"};
  // The count must match the file list, kFeedLabels and the number of frames.
  for (int i = 0; i < 3; ++i) {
    // With `none` no picture is pushed, so label indexes depend on the mode: row i's label is
    // element 1 + i there, and 2 + 2i otherwise.
    if (pictures == FeedPictures::photos) {
      ScreenElement photo = shape(ElementShape::photo, frames[i], {0, 0, 0});
      photo.imageFile = std::string(QUARNEL_VISION_PHOTOS) + "/" + files[i];
      screen.elements.push_back(photo);
    } else if (pictures == FeedPictures::flatTiles) {
      screen.elements.push_back(shape(ElementShape::filledRectangle, frames[i], {200, 200, 205}));
    }
    // Repeats the start and step of feedPictureFrames, so change both together. The label begins
    // 100 below the picture's top and is 100 tall, which centres it on the 300 of the picture.
    const int y = 320 + i * 420;
    screen.elements.push_back(label(kFeedLabels[i], scaled(scale, 570, y + 100, 450, 100), 54 * scale, {20, 20, 20},
                                    TextAlignment::leading));
  }
  ScreenElement button = shape(ElementShape::roundedRectangle, scaled(scale, 90, 1640, 900, 160), {0, 90, 200});
  button.text = "Show more";
  button.textColor = {255, 255, 255};
  button.fontSize = 58 * scale;
  button.bold = true;
  screen.elements.push_back(button);
  return screen;
}

}  // namespace quarnel::testing::vision
