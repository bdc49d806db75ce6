// Sliders of the stand-in device's screens. A scenario screen may list them:
//   "sliders": [{"id": "volume", "track": [x, y, width, height], "value": 50, "handleSize": 80,
//                "label": {"rect": [x, y, width, height], "prefix": "Volume ", "fontSize": 40},
//                "trackFill": [r, g, b], "handleFill": [r, g, b]}]
// A track wider than high runs left (0 %) to right (100 %), any other top to bottom. The
// handle is a disc of handleSize pixels centred on the track at the value; a swipe that starts
// on it (its square, edges included) moves it to the swipe's end clamped to the track, and the
// label then reads prefix + the whole percentage + "%" ("Volume 75%"). Values live in the
// device record under "sliders", by slider id; the scenario's "value" is the start.
//
// Reorderable lists, the other control a drag moves, live here too:
//   "reorderLists": [{"id": "groceries", "origin": [x, y], "width": 480, "rowHeight": 90,
//                     "items": ["Sugar", "Milk", "Coffee"]}]
// Rows stand one under the other from the origin. A swipe that starts on a row lifts it and
// drops it where the swipe ends: before the first remaining row whose middle lies below the
// end, or last. The order lives in the device record under "reorderLists", by list id.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/screen_render/screen_render.hpp"

namespace quarnel::testing::android {

// Moves the handle a swipe starting at (x1, y1) grabs; false when it grabs none.
bool slideHandle(nlohmann::json& device, const nlohmann::json& screen, int x1, int y1, int x2, int y2);

// The track, the handle and the label of every slider, appended after the screen's elements.
void appendSliderElements(Screen& drawn, const nlohmann::json& screen, const nlohmann::json& device);

// Moves the row a swipe starting at (x1, y1) lifts; false when it lifts none.
bool moveListRow(nlohmann::json& device, const nlohmann::json& screen, int x1, int y1, int x2, int y2);

// The rows of every reorderable list, in their current order, appended after the sliders.
void appendReorderListElements(Screen& drawn, const nlohmann::json& screen, const nlohmann::json& device);

// A list's items in their order on the device now; nothing for an unknown id.
std::optional<std::vector<std::string>> listOrder(const nlohmann::json& device, const nlohmann::json& screen,
                                                  const std::string& id);

// A slider's value on the device now (the scenario's start before any swipe); nothing for an
// unknown id.
std::optional<double> sliderValue(const nlohmann::json& device, const nlohmann::json& screen, const std::string& id);

}  // namespace quarnel::testing::android
