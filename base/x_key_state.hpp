// The X server's key state of the whole session: whether Escape is down on any keyboard the
// server knows, whichever window has the keyboard (the server's QueryKeymap, over libxcb).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/held_key.hpp"

namespace quarnel::base {

namespace internal {
struct XLink;
}

class XServerKeyState final : public SessionKeyState {
 public:
  struct Options {
    // The display to read ("host:n.s"); empty: the one named by $DISPLAY. With neither there
    // is no X server to read and every look answers nothing.
    std::string display;
    // How long one look waits for the server's answer before it gives up on the connection.
    std::chrono::milliseconds replyLimit{100};
    // How long after a failed or lost connection the next one is tried.
    std::chrono::milliseconds retryAfter{2000};
  };

  // Starts connecting at once, on a thread of its own, so that the first look of a run finds the
  // connection open.
  XServerKeyState();
  explicit XServerKeyState(Options options);
  ~XServerKeyState() override;
  XServerKeyState(const XServerKeyState&) = delete;
  XServerKeyState& operator=(const XServerKeyState&) = delete;

  // One round trip on the open connection. Nothing while the connection is being made, after
  // it failed or broke (a new one is then started, at most once per `retryAfter`), or when the
  // server did not answer within `replyLimit`. Any thread; looks are taken one at a time.
  std::optional<bool> escapeHeld() override;

 private:
  void connectLater();  // with mutex_ held

  Options options_;
  std::mutex mutex_;
  std::unique_ptr<internal::XLink> link_;  // the open connection and Escape's key codes
  bool connecting_ = false;
  std::chrono::steady_clock::time_point nextAttempt_{};
  std::thread connector_;
};

}  // namespace quarnel::base
