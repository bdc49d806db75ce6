// Phone screens with known labels for the vision tests and benchmarks, laid out on a
// 1080 × 2400 design and scaled.
#pragma once

#include <vector>

#include "testing/screen_render/screen_render.hpp"

namespace quarnel::testing::vision {

// A title and six rows (Wi-Fi … Privacy), each with a round icon at its right end.
Screen settingsScreen(double scale = 1.0);
// A title, two outlined fields (Email, Password), a white-on-blue "Log in" button and a link.
Screen loginScreen(double scale = 1.0);

// What a feed screen shows beside each row's label.
enum class FeedPictures { photos, flatTiles, none };
// A title and three rows (Ladybird, Raindrops, Aqua), each a 300 × 200 picture at the left with
// the row's label beside it, and a "Show more" button under them. With flat tiles each picture
// is a grey rectangle instead; with none the rows hold their labels alone.
Screen feedScreen(FeedPictures pictures, double scale = 1.0);
// The picture frames of the feed screen's rows, in pixels of the screen at that scale.
std::vector<PixelRect> feedPictureFrames(double scale = 1.0);
// The row labels of the feed screen, in order.
inline constexpr const char* kFeedLabels[] = {"Ladybird", "Raindrops", "Aqua"};

// The index of the Log in button among the login screen's elements.
inline constexpr std::size_t kLoginButtonElement = 5;

}  // namespace quarnel::testing::vision
