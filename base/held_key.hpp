// The key a tester holds down to stop a run (Escape), read where a Linux session can tell it:
// the display server's key state of the whole session (the X server's, where there is one),
// and the program's own window, which sees the key while it has the keyboard. Either one
// reporting the key down is enough: on a session that has an X server only for older programs
// (XWayland) the server does not see the keys typed into a Wayland window, and the window sees
// nothing once another window has the keyboard.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quarnel::base {

// The session's combined key state.
class SessionKeyState {
 public:
  virtual ~SessionKeyState() = default;
  // Whether Escape is down this moment; nothing when the state cannot be read now. Cheap
  // enough to be asked at every check of a running step, and never waits long for an answer.
  virtual std::optional<bool> escapeHeld() = 0;
};

// The Escape key as the program's own window saw it. The window's toolkit tells it presses and
// releases, and that the window lost the keyboard, after which no release would arrive.
// Any thread.
class WindowKeyState {
 public:
  void escapePressed() { held_.store(true); }
  void escapeReleased() { held_.store(false); }
  void keyboardLost() { held_.store(false); }
  bool escapeHeld() const { return held_.load(); }

 private:
  std::atomic<bool> held_{false};
};

// Whether the stop key is down now, by the window or by the session; either may be absent.
inline std::function<bool()> stopKeySource(std::shared_ptr<SessionKeyState> session,
                                           std::shared_ptr<const WindowKeyState> window) {
  return [session = std::move(session), window = std::move(window)] {
    if (window && window->escapeHeld()) return true;
    return session && session->escapeHeld().value_or(false);
  };
}

}  // namespace quarnel::base
