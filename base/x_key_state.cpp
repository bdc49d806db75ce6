#include "base/x_key_state.hpp"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply: a reply waited for with a limit

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace quarnel::base {

namespace internal {

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct XLink {
  std::unique_ptr<xcb_connection_t, Disconnect> connection;
  std::vector<xcb_keycode_t> escapeKeys;  // every key code the keyboard map gives Escape
};

}  // namespace internal

namespace {

using Clock = std::chrono::steady_clock;
using internal::XLink;

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// The reply to `sequence`, waited for up to `limit` on the connection's socket; nothing when it
// did not come in time, came as an error, or the connection broke.
template <class Reply>
ReplyPtr<Reply> awaitReply(xcb_connection_t* connection, unsigned sequence, std::chrono::milliseconds limit) {
  xcb_flush(connection);
  const auto until = Clock::now() + limit;
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection, sequence, &reply, &error)) {
      std::free(error);
      return ReplyPtr<Reply>(static_cast<Reply*>(reply));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
    if (::poll(&socket, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) return nullptr;
  }
}

// The key codes whose symbols include Escape, from the server's keyboard map.
std::optional<std::vector<xcb_keycode_t>> escapeKeycodes(xcb_connection_t* connection,
                                                         std::chrono::milliseconds limit) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count));
  auto map = awaitReply<xcb_get_keyboard_mapping_reply_t>(connection, cookie.sequence, limit);
  if (!map) return std::nullopt;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
  const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
  const int perKey = map->keysyms_per_keycode;
  std::vector<xcb_keycode_t> codes;
  for (int i = 0; perKey > 0 && i < length; ++i)
    if (symbols[i] == kEscapeKeysym && (codes.empty() || codes.back() != first + i / perKey))
      codes.push_back(static_cast<xcb_keycode_t>(first + i / perKey));
  return codes;
}

// A connection to the display with Escape's key codes read; nothing when either failed.
std::unique_ptr<XLink> connect(const std::string& display, std::chrono::milliseconds limit) {
  auto link = std::make_unique<XLink>();
  link->connection.reset(xcb_connect(display.c_str(), nullptr));
  if (xcb_connection_has_error(link->connection.get())) return nullptr;
  auto codes = escapeKeycodes(link->connection.get(), limit);
  if (!codes) return nullptr;
  link->escapeKeys = std::move(*codes);
  return link;
}

std::string displayOf(std::string named) {
  if (!named.empty()) return named;
  const char* variable = std::getenv("DISPLAY");
  return variable ? variable : "";
}

}  // namespace

XServerKeyState::XServerKeyState() : XServerKeyState(Options{}) {}

XServerKeyState::XServerKeyState(Options options) : options_(std::move(options)) {
  options_.display = displayOf(std::move(options_.display));
  std::lock_guard lock(mutex_);
  connectLater();
}

XServerKeyState::~XServerKeyState() {
  std::thread connector;
  {
    std::lock_guard lock(mutex_);
    connector = std::move(connector_);
  }
  if (connector.joinable()) connector.join();
}

void XServerKeyState::connectLater() {
  if (options_.display.empty() || connecting_ || Clock::now() < nextAttempt_) return;
  // The previous connector has handed over its result and is leaving.
  if (connector_.joinable()) connector_.join();
  connecting_ = true;
  nextAttempt_ = Clock::now() + options_.retryAfter;
  // Connecting waits for the server's greeting, which a server that hangs never sends: that
  // wait is kept off the threads that look.
  connector_ = std::thread([this] {
    auto link = connect(options_.display, std::max(options_.replyLimit, std::chrono::milliseconds(2000)));
    std::lock_guard lock(mutex_);
    if (link) link_ = std::move(link);
    connecting_ = false;
  });
}

std::optional<bool> XServerKeyState::escapeHeld() {
  std::lock_guard lock(mutex_);
  if (!link_) {
    connectLater();
    return std::nullopt;
  }
  xcb_connection_t* connection = link_->connection.get();
  auto lost = [&]() -> std::optional<bool> {
    link_.reset();
    connectLater();
    return std::nullopt;
  };
  if (xcb_connection_has_error(connection)) return lost();
  // The server tells every client when the keyboard map changes; Escape may then sit elsewhere.
  bool remapped = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) remapped = true;
    std::free(event);
  }
  if (remapped) {
    auto codes = escapeKeycodes(connection, options_.replyLimit);
    if (!codes) return lost();
    link_->escapeKeys = std::move(*codes);
  }
  auto keys = awaitReply<xcb_query_keymap_reply_t>(connection, xcb_query_keymap(connection).sequence,
                                                   options_.replyLimit);
  if (!keys) return lost();
  for (xcb_keycode_t code : link_->escapeKeys)
    if (keys->keys[code / 8] & (1u << (code % 8))) return true;
  return false;
}

}  // namespace quarnel::base
