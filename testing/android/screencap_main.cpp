// Stand-in `screencap -p` of one device: renders the device's current screen, with the text
// its fields hold now and its lists at their scroll offsets, to PNG bytes on standard output.
// `adb exec-out screencap -p` hands over to it, so the other commands stay free of the fonts.
#include <cstdio>
#include <iostream>

#include "testing/android/standin_device.hpp"
#include "testing/screen_render/screen_render.hpp"

using namespace quarnel::testing;
using namespace quarnel::testing::android;
using nlohmann::json;


namespace {

Rgb color(const json& value, Rgb fallback) {
  if (!value.is_array() || value.size() != 3) return fallback;
  return Rgb{value[0].get<std::uint8_t>(), value[1].get<std::uint8_t>(), value[2].get<std::uint8_t>()};
}

std::string screencap(const std::string& serial) {
  auto device = readJsonFile(deviceRecordPath(serial));
  auto scenario = scenarioOf(device);
  Screen screen;
  screen.width = scenario.value("width", 1080);
  screen.height = scenario.value("height", 2400);
  if (const json* current = currentScreen(scenario, device)) {
    screen.background = color(current->value("background", json()), Rgb{255, 255, 255});
    for (const auto& element : current->value("elements", json::array())) {
      auto rect = placedRect(element, device);
      ScreenElement drawn;
      drawn.frame = {rect[0], rect[1], rect[2], rect[3]};
      drawn.text = element.value("text", std::string());
      if (element.value("field", false)) {
        auto value = device["fields"].value(element.value("id", std::string()), std::string());
        if (!value.empty()) drawn.text = value;
        drawn.shape = ElementShape::outlinedRectangle;
        drawn.fill = color(element.value("fill", json()), Rgb{120, 120, 120});
      } else if (element.contains("fill")) {
        drawn.shape = ElementShape::filledRectangle;
        drawn.fill = color(element["fill"], Rgb{255, 255, 255});
      }
      drawn.textColor = color(element.value("textColor", json()), Rgb{0, 0, 0});
      drawn.fontSize = element.value("fontSize", 40.0);
      screen.elements.push_back(std::move(drawn));
    }
  }
  return renderScreen(screen).png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: standin-screencap SERIAL\n";
    return 2;
  }
  try {
    std::string png;
    {
      StateLock lock;
      png = screencap(argv[1]);
    }
    std::fwrite(png.data(), 1, png.size(), stdout);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "stand-in screencap: " << error.what() << "\n";
    return 2;
  }
}
