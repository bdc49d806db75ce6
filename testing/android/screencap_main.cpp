// Stand-in `screencap -p` of one device: renders the device's current screen, with the text
// its fields hold now and its lists at their scroll offsets, to PNG bytes on standard output.
// `adb exec-out screencap -p` hands over to it, so the other commands stay free of the fonts.
// A test captures the same screen many times over (every settle wait takes three or more), so
// each distinct screen is drawn once and its PNG kept beside the device records.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "testing/android/standin_device.hpp"
#include "testing/screen_render/screen_render.hpp"

using namespace quarnel::testing;
using namespace quarnel::testing::android;
namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Written under a name of this process and then renamed, so a reader never sees half a file.
void writeWhole(const fs::path& path, const std::string& bytes) {
  const auto partial = path.string() + ".part" + std::to_string(::getpid());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return;
  }
  std::error_code ignored;
  fs::rename(partial, path, ignored);
  if (ignored) fs::remove(partial, ignored);
}

// The PNG of `screen`, drawn now or taken from the device's earlier drawing of the same screen.
// An entry holds the screen's full description, a newline and the PNG, so two screens whose
// hashes collide are never mistaken for each other.
std::string screenPng(const std::string& serial, const Screen& screen) {
  const std::string description =
      std::to_string(screen.width) + "x" + std::to_string(screen.height) + " " + scenarioScreen(screen).dump() + "\n";
  const auto folder = deviceRecordPath(serial).parent_path().parent_path() / "screencaps";
  const auto entry = folder / (serial + "-" + std::to_string(std::hash<std::string>{}(description)) + ".screencap");
  if (auto cached = readWhole(entry); cached && cached->size() > description.size() && cached->starts_with(description))
    return cached->substr(description.size());
  std::string png = renderScreen(screen).png;
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  writeWhole(entry, description + png);
  return png;
}

}  // namespace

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
    const std::string png = screenPng(argv[1], screen);
    std::fwrite(png.data(), 1, png.size(), stdout);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "stand-in screencap: " << error.what() << "\n";
    return 2;
  }
}
