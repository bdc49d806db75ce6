/*
 * Scrolling is kept as one pixel offset per surface in the device record, under "surfaceScroll",
 * by screen id and then surface id. A swipe writes that offset together with the axis; placing and
 * clipping read it back and shift the declared rects, which themselves never change. The screen id
 * comes from the device's "screen", so the screen passed alongside must be the one the device is
 * showing.
 */
#include "testing/android/standin_scroll_surfaces.hpp"

#include <algorithm>
#include <string>

namespace quarnel::testing::android {
namespace {

using nlohmann::json;

// Null means no offset is recorded, which callers treat as unscrolled. The pointer reaches into
// `device`, so it must not outlive a change to it.
const json* surfaceState(const json& device, const std::string& surface) {
  auto screenId = device.value("screen", std::string());
  auto all = device.find("surfaceScroll");
  // On a const json, operator[] with a missing key is undefined behaviour, so each level is
  // checked first.
  if (all == device.end() || !all->contains(screenId) || !(*all)[screenId].contains(surface)) return nullptr;
  return &(*all)[screenId][surface];
}

}  // namespace

json scrollingListSurface(const std::string& id, const std::vector<std::string>& rows, std::array<int, 4> rect,
                          int rowHeight, const std::string& axis) {
  const bool horizontal = axis == "horizontal";
  json elements = json::array();
  const int gap = std::max(2, rowHeight / 8);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int along = static_cast<int>(i) * rowHeight;
    std::array<int, 4> row = horizontal ? std::array<int, 4>{rect[0] + along, rect[1], rowHeight - gap, rect[3]}
                                        : std::array<int, 4>{rect[0], rect[1] + along, rect[2], rowHeight - gap};
    elements.push_back({{"id", id + "-" + std::to_string(i + 1)},
                        {"text", rows[i]},
                        {"rect", row},
                        {"surface", id},
                        {"shape", "filledRectangle"},
                        {"fill", {228, 232, 240}},
                        {"fontSize", std::min(40, rowHeight / 3)}});
  }
  // The gap after the last row counts too: 60 rows of 200 give 12000, less 2000 visible leaves a
  // max of 10000. A list shorter than its rect gets 0 and stays put.
  const int content = static_cast<int>(rows.size()) * rowHeight;
  const int visible = horizontal ? rect[2] : rect[3];
  json surface{{"rect", rect}, {"max", std::max(0, content - visible)}, {"axis", axis}};
  return {{"surface", surface}, {"elements", elements}};
}

std::array<int, 4> surfacePlacedRect(const json& element, const json& device, std::array<int, 4> rect) {
  if (!element.contains("surface")) return rect;
  const json* state = surfaceState(device, element["surface"].get<std::string>());
  if (!state) return rect;
  const int offset = state->value("offset", 0);
  if (state->value("axis", std::string("vertical")) == "horizontal") {
    rect[0] -= offset;
  } else {
    rect[1] -= offset;
  }
  return rect;
}

bool swipeScrollSurface(json& device, const json& screen, int x1, int y1, int x2, int y2) {
  auto surfaces = screen.find("scrollSurfaces");
  if (surfaces == screen.end()) return false;
  for (const auto& [id, surface] : surfaces->items()) {
    auto r = surface.at("rect").get<std::array<int, 4>>();
    // Right and bottom edges are excluded, so of two columns meeting at x = 540 just the right one
    // takes a swipe starting there.
    if (x1 < r[0] || y1 < r[1] || x1 >= r[0] + r[2] || y1 >= r[1] + r[3]) continue;
    const std::string axis = surface.value("axis", std::string("vertical"));
    const int moved = axis == "horizontal" ? x1 - x2 : y1 - y2;
    auto screenId = device.value("screen", std::string());
    // Creates missing levels as null, hence the is_object test below; it runs only after a hit, so
    // a miss leaves the record untouched.
    json& state = device["surfaceScroll"][screenId][id];
    const int before = state.is_object() ? state.value("offset", 0) : 0;
    const int offset = std::clamp(before + moved, 0, std::max(0, surface.value("max", 0)));
    state = {{"offset", offset}, {"axis", axis}};
    return true;
  }
  return false;
}

bool hiddenOutsideSurface(const json& screen, const json& element, const json& device) {
  if (!element.contains("surface")) return false;
  auto surfaces = screen.find("scrollSurfaces");
  if (surfaces == screen.end()) return false;
  auto surface = surfaces->find(element["surface"].get<std::string>());
  if (surface == surfaces->end()) return false;
  auto r = surface->at("rect").get<std::array<int, 4>>();
  auto e = surfacePlacedRect(element, device, element.at("rect").get<std::array<int, 4>>());
  // At offset 450, a row declared 400 below the surface's top lands 50 above it and is hidden; one
  // that exactly touches an edge stays.
  return e[0] < r[0] || e[1] < r[1] || e[0] + e[2] > r[0] + r[2] || e[1] + e[3] > r[1] + r[3];
}

}  // namespace quarnel::testing::android
