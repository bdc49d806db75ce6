// The fonts' preparation at the program's start, off the main thread. Before the first text is
// laid out, fontconfig reads its configuration (some forty files) and its caches, and Qt fills its
// font database from them, and the symbol font's file is read: several milliseconds that need
// neither the application's other parts nor the composition root nor the window's models (none of
// which lays out text), so they run on a thread of their own while those are made.
#pragma once

#include <thread>

namespace quarnel::ui::qt {

class StartUpFonts {
 public:
  // Starts fontconfig's configuration with the symbol font's rule (preferTrueTypeSymbolFont):
  // before the application object exists, which asks nothing of fontconfig.
  StartUpFonts();
  // Waits for the preparation, as ready() does.
  ~StartUpFonts();
  StartUpFonts(const StartUpFonts&) = delete;
  StartUpFonts& operator=(const StartUpFonts&) = delete;

  // Once the application object exists: Qt's font database is filled on the same thread, after
  // the configuration, and the symbol font registered with it. Main thread.
  void applicationMade();
  // Returns once the preparation is over; called before anything lays out text. Main thread.
  void ready();

 private:
  std::thread configuration_;
  std::thread database_;
};

}  // namespace quarnel::ui::qt
