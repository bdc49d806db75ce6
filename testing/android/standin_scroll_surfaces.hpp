// Scroll surfaces of the stand-in device: regions of a screen whose elements move with the
// finger, as a real list, grid or carousel does. A screen declares them by id:
//   "scrollSurfaces": {"list": {"rect": [x, y, w, h], "max": 4200, "axis": "vertical"}}
// and an element joins one with "surface": "list". `input swipe x1 y1 x2 y2 [ms]` that starts
// inside a surface moves its content by the swipe's length along the surface's axis (finger up
// shows what lies further down), held between 0 and "max". Elements not wholly inside their
// surface's rect after the move are not drawn, as a list clips its rows. Several surfaces on
// one screen (two columns, a carousel above a feed) scroll independently.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarnel::testing::android {

// A surface `id` filling `rect` with one row per text, `rowHeight` pixels apart (rows a little
// shorter than that, so the gaps separate them), and its "max" set so that the last row ends
// at the bottom of the rect. Gives {"surface": {...}, "elements": [...]} to place into a screen.
nlohmann::json scrollingListSurface(const std::string& id, const std::vector<std::string>& rows, std::array<int, 4> rect,
                                    int rowHeight, const std::string& axis = "vertical");

// The element's rect moved by its surface's offset; the rect unchanged for other elements.
std::array<int, 4> surfacePlacedRect(const nlohmann::json& element, const nlohmann::json& device,
                                     std::array<int, 4> rect);

// Moves the surface under the swipe's start; false (nothing changed) when none lies there.
bool swipeScrollSurface(nlohmann::json& device, const nlohmann::json& screen, int x1, int y1, int x2, int y2);

// Whether the element lies (partly) outside its surface's rect at the surface's offset.
bool hiddenOutsideSurface(const nlohmann::json& screen, const nlohmann::json& element, const nlohmann::json& device);

}  // namespace quarnel::testing::android
