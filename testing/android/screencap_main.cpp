// Stand-in `screencap -p` of one device: renders the device's current screen, with the text
// its fields hold now and its lists at their scroll offsets, to PNG bytes on standard output.
// `adb exec-out screencap -p` hands over to it, so the other commands stay free of the fonts.
#include <cstdio>
#include <iostream>

#include "testing/android/standin_device.hpp"
#include "testing/screen_render/screen_render.hpp"

using namespace quarnel::testing;
using namespace quarnel::testing::android;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: standin-screencap SERIAL\n";
    return 2;
  }
  try {
    Screen screen;
    {
      StateLock lock;
      screen = takeScreencap(argv[1]);
    }
    // Drawn outside the lock: the screen is a value, and other commands need not wait for the fonts.
    std::string png = renderScreen(screen).png;
    std::fwrite(png.data(), 1, png.size(), stdout);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "stand-in screencap: " << error.what() << "\n";
    return 2;
  }
}
