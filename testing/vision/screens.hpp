// Phone screens with known labels for the vision tests and benchmarks, laid out on a
// 1080 × 2400 design and scaled.
#pragma once

#include "testing/screen_render/screen_render.hpp"

namespace quarnel::testing::vision {

// A title and six rows (Wi-Fi … Privacy), each with a round icon at its right end.
Screen settingsScreen(double scale = 1.0);
// A title, two outlined fields (Email, Password), a white-on-blue "Log in" button and a link.
Screen loginScreen(double scale = 1.0);

// The index of the Log in button among the login screen's elements.
inline constexpr std::size_t kLoginButtonElement = 5;

}  // namespace quarnel::testing::vision
