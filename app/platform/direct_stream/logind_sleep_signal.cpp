#include "app/platform/direct_stream/logind_sleep_signal.hpp"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "app/platform/direct_stream/internal/bus_signal_session.hpp"
#include "app/platform/direct_stream/internal/signal_listener_thread.hpp"
#include "app/platform/log_category.hpp"

namespace quarnel::platform::direct_stream {

namespace {

constexpr const char* standardSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

void warn(const std::string& text) {
  diagnose(DiagnosticLevel::warning, LogCategory::Sleep, "[LogindSleepSignal] " + text);
}

}  // namespace

namespace internal {

struct LogindListener final : BusSignalClient {
  using Status = LogindSleepSignal::Status;
  using Handlers = SystemSleepSignal::Handlers;

  std::string address;
  base::Executor* executor = nullptr;
  std::shared_ptr<std::atomic<bool>> reportedUnavailable;
  // The owner lives on the main thread and is reset there by unsubscribe; the listener thread
  // and every posted delivery hold it only weakly, so nothing is delivered afterwards.
  std::shared_ptr<Handlers> ownedHandlers;
  std::weak_ptr<Handlers> handlers;

  SignalListenerStatus<Status> status{Status::connecting};
  SignalListenerThread thread;

  void giveUp(const std::string& why) {
    if (!reportedUnavailable->exchange(true)) {
      warn(why + "; the device will not be taken down before sleep or brought back after wake.");
    }
    status.set(Status::unavailable);
  }

  void deliver(bool sleeping) {
    executor->post([weak = handlers, sleeping] {
      auto alive = weak.lock();
      if (!alive) return;
      const auto& handler = sleeping ? alive->willSleep : alive->didWake;
      if (handler) handler();
    });
  }

  void busFailed(const std::string& why) override { giveUp(why); }
  void busListening() override { status.set(Status::listening); }
  void busSignal(std::size_t, bool sleeping) override { deliver(sleeping); }

  void run();
};

}  // namespace internal

void internal::LogindListener::run() {
  internal::runBusSignalSession({.address = address,
                                 .busLabel = "system bus",
                                 .signalLabel = "logind's sleep signal",
                                 .sources = {{.name = "org.freedesktop.login1",
                                              .path = "/org/freedesktop/login1",
                                              .interface = "org.freedesktop.login1.Manager",
                                              .member = "PrepareForSleep"}},
                                 .stopDescriptor = thread.stopDescriptor()},
                                *this);
  status.replace(Status::connecting, Status::stopped);
}

LogindSleepSignal::LogindSleepSignal(base::Executor& mainExecutor)
    : LogindSleepSignal(mainExecutor, Options{}) {}

LogindSleepSignal::LogindSleepSignal(base::Executor& mainExecutor, Options options)
    : mainExecutor_(mainExecutor), options_(std::move(options)) {}

LogindSleepSignal::~LogindSleepSignal() { unsubscribe(); }

std::string LogindSleepSignal::systemBusAddress() {
  const char* fromEnvironment = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : standardSystemBus;
}

void LogindSleepSignal::subscribe(Handlers handlers) {
  unsubscribe();
  auto listener = std::make_shared<internal::LogindListener>();
  listener->address = options_.busAddress.empty() ? systemBusAddress() : options_.busAddress;
  listener->executor = &mainExecutor_;
  listener->reportedUnavailable = reportedUnavailable_;
  listener->ownedHandlers = std::make_shared<Handlers>(std::move(handlers));
  listener->handlers = listener->ownedHandlers;
  if (!listener->thread.start([raw = listener.get()] { raw->run(); })) {
    listener->giveUp("could not make the sleep listener's stop pipe");
  }
  listener_ = std::move(listener);
}

void LogindSleepSignal::unsubscribe() {
  if (!listener_) return;
  auto listener = std::move(listener_);
  listener->ownedHandlers.reset();
  listener->thread.stop();
}

LogindSleepSignal::Status LogindSleepSignal::status() const {
  return listener_ ? listener_->status.get() : Status::stopped;
}

LogindSleepSignal::Status LogindSleepSignal::waitWhile(Status current,
                                                      std::chrono::milliseconds limit) const {
  return listener_ ? listener_->status.waitWhile(current, limit) : Status::stopped;
}

}  // namespace quarnel::platform::direct_stream
