#include "app/platform/direct_stream/screen_saver_wake_signal.hpp"

#include <poll.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "app/platform/direct_stream/internal/bus_signal_session.hpp"
#include "app/platform/direct_stream/internal/signal_listener_thread.hpp"
#include "app/platform/log_category.hpp"

namespace quarnel::platform::direct_stream {

namespace {

// A display that does not answer one power reading within this long is given up.
constexpr int displayAnswerLimitMilliseconds = 5000;

// The X display's power state, read over a connection of its own on the listener thread.
// Every reading waits on the display and the stop descriptor together.
class DisplayPower {
 public:
  enum class Reading { on, asleep, failed, stopped };

  static std::unique_ptr<DisplayPower> open(const std::string& display, int stopDescriptor) {
    if (display.empty()) return nullptr;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    auto power = std::unique_ptr<DisplayPower>(new DisplayPower(connection, stopDescriptor));
    if (xcb_connection_has_error(connection)) return nullptr;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (!extension || !extension->present) return nullptr;
    xcb_dpms_capable_reply_t* capable =
        xcb_dpms_capable_reply(connection, xcb_dpms_capable(connection), nullptr);
    const bool isCapable = capable && capable->capable;
    std::free(capable);
    if (!isCapable) return nullptr;
    return power;
  }

  ~DisplayPower() { xcb_disconnect(connection_); }

  Reading read() {
    const xcb_dpms_info_cookie_t cookie = xcb_dpms_info(connection_);
    xcb_flush(connection_);
    const int fd = xcb_get_file_descriptor(connection_);
    for (;;) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(connection_, cookie.sequence, &reply, &error)) {
        std::free(error);
        if (!reply) return Reading::failed;
        const auto* info = static_cast<xcb_dpms_info_reply_t*>(reply);
        // With power saving switched off the display never leaves "on".
        const bool on = !info->state || info->power_level == XCB_DPMS_DPMS_MODE_ON;
        std::free(reply);
        return on ? Reading::on : Reading::asleep;
      }
      if (xcb_connection_has_error(connection_)) return Reading::failed;
      pollfd fds[] = {{stopDescriptor_, POLLIN, 0}, {fd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, displayAnswerLimitMilliseconds);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return Reading::failed;
      if (fds[0].revents != 0) return Reading::stopped;
    }
  }

 private:
  DisplayPower(xcb_connection_t* connection, int stopDescriptor)
      : connection_(connection), stopDescriptor_(stopDescriptor) {}

  xcb_connection_t* connection_;
  int stopDescriptor_;
};

}  // namespace

namespace internal {

struct ScreenSaverListener final : BusSignalClient {
  using Status = ScreenSaverWakeSignal::Status;
  using Handlers = SystemSleepSignal::Handlers;

  std::string address;
  std::string display;
  int intervalMilliseconds = 2000;
  base::Executor* executor = nullptr;
  std::shared_ptr<std::atomic<bool>> reportedNone;
  // As with logind's listener: the main thread owns the handlers, everything else holds them
  // weakly, so nothing is delivered after unsubscribe.
  std::shared_ptr<Handlers> ownedHandlers;
  std::weak_ptr<Handlers> handlers;

  SignalListenerStatus<Status> status{Status::connecting};
  SignalListenerThread thread;

  std::string busProblem = "no session bus";
  std::unique_ptr<DisplayPower> power;
  bool powerTried = false;
  bool followingPower = false;
  bool displayOn = true;

  void deliverWake() {
    executor->post([weak = handlers] {
      auto alive = weak.lock();
      if (alive && alive->screensDidWake) alive->screensDidWake();
    });
  }

  void noSource() {
    followingPower = false;
    status.set(Status::none);
    if (!reportedNone->exchange(true)) {
      diagnose(DiagnosticLevel::information, LogCategory::Sleep,
               "[ScreenSaverWakeSignal] no screen saver service (" + busProblem +
                   ") and no display power state to read; a display that sleeps on its own "
                   "is not noticed.");
    }
  }

  // Starts following the display's power state; false when it cannot be read.
  bool followDisplayPower() {
    if (!powerTried) {
      powerTried = true;
      power = DisplayPower::open(display, thread.stopDescriptor());
      if (power) {
        const auto first = power->read();
        if (first == DisplayPower::Reading::failed) power.reset();
        displayOn = first != DisplayPower::Reading::asleep;
      }
    }
    if (!power) return false;
    followingPower = true;
    status.set(Status::displayPower);
    return true;
  }

  void readDisplayPower() {
    if (!power) return;
    const auto reading = power->read();
    if (reading == DisplayPower::Reading::stopped) return;
    if (reading == DisplayPower::Reading::failed) {
      power.reset();
      noSource();
      return;
    }
    const bool on = reading == DisplayPower::Reading::on;
    if (on && !displayOn) deliverWake();
    displayOn = on;
  }

  void busFailed(const std::string& why) override { busProblem = why; }
  void busListening() override {}
  void busOwnersChanged(std::size_t owned) override {
    if (owned > 0) {
      followingPower = false;
      status.set(Status::screenSaver);
    } else if (!followDisplayPower()) {
      busProblem = "none on the session bus";
      noSource();
    }
  }
  // true: the screens went to sleep, which asks nothing of us; false: they woke.
  void busSignal(std::size_t, bool active) override {
    if (!active) deliverWake();
  }
  int idleIntervalMilliseconds() override { return followingPower ? intervalMilliseconds : -1; }
  void busIdle() override { readDisplayPower(); }

  void run() {
    if (!address.empty()) {
      const bool stopped = runBusSignalSession(
          {.address = address,
           .busLabel = "session bus",
           .signalLabel = "the screen saver's signal",
           .sources = {{.name = "org.freedesktop.ScreenSaver",
                        .interface = "org.freedesktop.ScreenSaver",
                        .member = "ActiveChanged"},
                       {.name = "org.gnome.ScreenSaver",
                        .interface = "org.gnome.ScreenSaver",
                        .member = "ActiveChanged"}},
           .stopDescriptor = thread.stopDescriptor()},
          *this);
      if (stopped) return finish();
    }
    if (followDisplayPower()) {
      while (power && !waitReadable(thread.stopDescriptor(), intervalMilliseconds)) readDisplayPower();
    } else {
      noSource();
    }
    finish();
  }

  void finish() { status.replace(Status::connecting, Status::stopped); }
};

}  // namespace internal

ScreenSaverWakeSignal::ScreenSaverWakeSignal(base::Executor& mainExecutor)
    : ScreenSaverWakeSignal(mainExecutor, Options{}) {}

ScreenSaverWakeSignal::ScreenSaverWakeSignal(base::Executor& mainExecutor, Options options)
    : mainExecutor_(mainExecutor), options_(std::move(options)) {}

ScreenSaverWakeSignal::~ScreenSaverWakeSignal() { unsubscribe(); }

std::string ScreenSaverWakeSignal::sessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const auto socket = std::filesystem::path(runtime) / "bus";
    std::error_code error;
    if (std::filesystem::is_socket(socket, error)) return "unix:path=" + socket.string();
  }
  return {};
}

void ScreenSaverWakeSignal::subscribe(Handlers handlers) {
  unsubscribe();
  auto listener = std::make_shared<internal::ScreenSaverListener>();
  // The environment is read here, on the main thread, never on the listener's.
  listener->address = options_.busAddress.empty() ? sessionBusAddress() : options_.busAddress;
  if (!options_.display.empty()) {
    listener->display = options_.display;
  } else if (const char* display = std::getenv("DISPLAY")) {
    listener->display = display;
  }
  listener->intervalMilliseconds = static_cast<int>(options_.displayPowerInterval.count());
  listener->executor = &mainExecutor_;
  listener->reportedNone = reportedNone_;
  listener->ownedHandlers = std::make_shared<Handlers>(std::move(handlers));
  listener->handlers = listener->ownedHandlers;
  if (!listener->thread.start([raw = listener.get()] { raw->run(); })) {
    listener->busProblem = "no stop pipe for the listener";
    listener->noSource();
  }
  listener_ = std::move(listener);
}

void ScreenSaverWakeSignal::unsubscribe() {
  if (!listener_) return;
  auto listener = std::move(listener_);
  listener->ownedHandlers.reset();
  listener->thread.stop();
}

ScreenSaverWakeSignal::Status ScreenSaverWakeSignal::status() const {
  return listener_ ? listener_->status.get() : Status::stopped;
}

ScreenSaverWakeSignal::Status ScreenSaverWakeSignal::waitWhile(Status current,
                                                              std::chrono::milliseconds limit) const {
  return listener_ ? listener_->status.waitWhile(current, limit) : Status::stopped;
}

}  // namespace quarnel::platform::direct_stream
