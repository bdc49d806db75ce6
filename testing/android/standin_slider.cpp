// Sliders and reorderable lists of the stand-in device: hit tests, movement and drawing.
#include "testing/android/standin_slider.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace quarnel::testing::android {
namespace {

using nlohmann::json;

// A slider as it stands now, the scenario's spec merged with the device record. `value` is a
// percentage from 0 to 100, not a fraction or a pixel position.
struct Slider {
  std::string id;
  std::array<int, 4> track;
  double value;
  int handleSize;
  bool horizontal() const { return track[2] >= track[3]; }
  // The handle's centre in pixels.
  std::pair<double, double> handle() const {
    // With a track at x = 100, 800 wide, a value of 75 puts the centre at 700. It stays a double,
    // so the hit test works on the unrounded position.
    if (horizontal()) return {track[0] + value / 100 * track[2], track[1] + track[3] / 2.0};
    return {track[0] + track[2] / 2.0, track[1] + value / 100 * track[3]};
  }
};

// "id" and "track" are required, and at() throws without them; the rest have defaults.
Slider sliderOf(const json& spec, const json& device) {
  Slider s;
  s.id = spec.at("id").get<std::string>();
  s.track = spec.at("track").get<std::array<int, 4>>();
  s.value = spec.value("value", 0.0);
  // A value recorded by an earlier swipe wins over the scenario's start.
  if (device.contains("sliders") && device["sliders"].contains(s.id)) s.value = device["sliders"][s.id].get<double>();
  s.handleSize = spec.value("handleSize", 80);
  return s;
}

// Callers pass a null json when the colour is absent, which lands in the fallback, as does
// anything but a three-element array.
Rgb rgbOf(const json& value, Rgb fallback) {
  if (!value.is_array() || value.size() != 3) return fallback;
  return Rgb{value[0].get<std::uint8_t>(), value[1].get<std::uint8_t>(), value[2].get<std::uint8_t>()};
}

}  // namespace

bool slideHandle(json& device, const json& screen, int x1, int y1, int x2, int y2) {
  for (const auto& spec : screen.value("sliders", json::array())) {
    auto slider = sliderOf(spec, device);
    auto [hx, hy] = slider.handle();
    const double half = slider.handleSize / 2.0;
    // A handle of 80 pixels is grabbed up to 40 from its centre on either axis. A miss moves on to
    // the next slider, so where handles overlap the first listed wins.
    if (std::fabs(x1 - hx) > half || std::fabs(y1 - hy) > half) continue;
    const auto& t = slider.track;
    // Only the end coordinate along the track counts. On a track from 100 to 900, ending at 700
    // gives 600 / 800 = 0.75, and ending at 2000 is clamped to 900 and gives 1. The cast keeps
    // this from being an integer division.
    double fraction = slider.horizontal() ? (std::clamp(x2, t[0], t[0] + t[2]) - t[0]) / static_cast<double>(t[2])
                                          : (std::clamp(y2, t[1], t[1] + t[3]) - t[1]) / static_cast<double>(t[3]);
    // Stored unrounded; only the label rounds, so repeated swipes gather no rounding error.
    device["sliders"][slider.id] = fraction * 100;
    return true;
  }
  return false;
}

void appendSliderElements(Screen& drawn, const json& screen, const json& device) {
  for (const auto& spec : screen.value("sliders", json::array())) {
    auto slider = sliderOf(spec, device);
    const auto& t = slider.track;
    ScreenElement track;
    track.frame = {t[0], t[1], t[2], t[3]};
    track.shape = ElementShape::filledRectangle;
    track.fill = rgbOf(spec.value("trackFill", json()), Rgb{180, 180, 180});
    drawn.elements.push_back(track);

    auto [hx, hy] = slider.handle();
    ScreenElement handle;
    const int size = slider.handleSize;
    handle.frame = {static_cast<int>(std::lround(hx)) - size / 2, static_cast<int>(std::lround(hy)) - size / 2, size, size};
    handle.shape = ElementShape::circleIcon;
    handle.fill = rgbOf(spec.value("handleFill", json()), Rgb{30, 90, 220});
    drawn.elements.push_back(handle);

    // The label is optional and comes last; a step added below this line would be skipped for
    // sliders without one.
    if (!spec.contains("label")) continue;
    const auto& label = spec["label"];
    const auto rect = label.at("rect").get<std::array<int, 4>>();
    ScreenElement text;
    text.frame = {rect[0], rect[1], rect[2], rect[3]};
    text.text = label.value("prefix", std::string()) + std::to_string(std::lround(slider.value)) + "%";
    text.fontSize = label.value("fontSize", 40.0);
    text.textColor = rgbOf(label.value("textColor", json()), Rgb{0, 0, 0});
    drawn.elements.push_back(text);
  }
}

namespace {

// Once a row has been moved, the recorded order replaces the scenario's "items" entirely. Moving
// and drawing both read it here, so a swipe lifts the row that is drawn at its start.
std::vector<std::string> orderOf(const json& spec, const json& device) {
  const auto id = spec.at("id").get<std::string>();
  if (device.contains("reorderLists") && device["reorderLists"].contains(id))
    return device["reorderLists"][id].get<std::vector<std::string>>();
  return spec.value("items", std::vector<std::string>{});
}

}  // namespace

bool moveListRow(json& device, const json& screen, int x1, int y1, int x2, int y2) {
  (void)x2;
  for (const auto& spec : screen.value("reorderLists", json::array())) {
    const auto origin = spec.at("origin").get<std::array<int, 2>>();
    const int width = spec.value("width", 480), rowHeight = spec.value("rowHeight", 90);
    auto items = orderOf(spec, device);
    if (x1 < origin[0] || x1 > origin[0] + width || y1 < origin[1]) continue;
    // The check above keeps the difference from being negative before the cast. With the origin at
    // y = 300 and rows of 90, a start at 500 gives 200 / 90 = 2, the third row. Starts below the
    // last row are turned away by the size check that follows.
    const auto lifted = static_cast<std::size_t>((y1 - origin[1]) / rowHeight);
    if (lifted >= items.size()) continue;
    const auto row = items[lifted];
    std::vector<std::string> rest = items;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(lifted));
    // The remaining rows keep their drawn places while the lifted one moves.
    std::size_t at = 0;
    // Counts the remaining rows whose middle lies above the drop point. For Sugar, Milk, Coffee
    // from y = 300 with rows of 90, the middles are 345, 435 and 525; Sugar dropped at 450 passes
    // only Milk, giving Milk, Sugar, Coffee. Ending exactly on a middle puts the row before that
    // one.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i == lifted) continue;
      const double middle = origin[1] + (static_cast<double>(i) + 0.5) * rowHeight;
      if (middle < y2) ++at;
    }
    // `at` cannot exceed the size of `rest`, as the lifted row was not counted, so dropping below
    // everything inserts at the end.
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), row);
    device["reorderLists"][spec.at("id").get<std::string>()] = rest;
    return true;
  }
  return false;
}

void appendReorderListElements(Screen& drawn, const json& screen, const json& device) {
  for (const auto& spec : screen.value("reorderLists", json::array())) {
    const auto origin = spec.at("origin").get<std::array<int, 2>>();
    // These defaults must match those in moveListRow, or swipes would lift other rows than the
    // ones drawn.
    const int width = spec.value("width", 480), rowHeight = spec.value("rowHeight", 90);
    int y = origin[1];
    for (const auto& item : orderOf(spec, device)) {
      ScreenElement row;
      row.text = item;
      // Drawn 10 pixels shorter than the row pitch; the gap below still belongs to the row when a
      // swipe starts there.
      row.frame = {origin[0], y, width, rowHeight - 10};
      row.shape = ElementShape::outlinedRectangle;
      row.fill = Rgb{170, 170, 170};
      row.fontSize = 32;
      row.alignment = TextAlignment::leading;
      row.padding = 24;
      drawn.elements.push_back(row);
      y += rowHeight;
    }
  }
}

// An empty list comes back as an empty vector, distinct from the nullopt of an unknown id.
std::optional<std::vector<std::string>> listOrder(const json& device, const json& screen, const std::string& id) {
  for (const auto& spec : screen.value("reorderLists", json::array()))
    if (spec.value("id", std::string()) == id) return orderOf(spec, device);
  return std::nullopt;
}

// Gives the exact percentage, which may differ from the label's whole number: 66.6 here reads as
// 67%.
std::optional<double> sliderValue(const json& device, const json& screen, const std::string& id) {
  for (const auto& spec : screen.value("sliders", json::array()))
    if (spec.value("id", std::string()) == id) return sliderOf(spec, device).value;
  return std::nullopt;
}

}  // namespace quarnel::testing::android
