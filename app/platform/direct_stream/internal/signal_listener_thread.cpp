/*
 * One byte through a pipe asks the body to return, and stop() then joins it.
 */
#include "app/platform/direct_stream/internal/signal_listener_thread.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quarnel::platform::direct_stream::internal {

SignalListenerThread::~SignalListenerThread() { stop(); }

bool SignalListenerThread::start(std::function<void()> body) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  stopRead_ = pipeEnds[0];
  stopWrite_ = pipeEnds[1];
  // Both ends are stored first, since the body may call stopDescriptor() at once.
  thread_ = std::thread(std::move(body));
  return true;
}

void SignalListenerThread::stop() {
  if (thread_.joinable()) {
    const char byte = 1;
    while (::write(stopWrite_, &byte, 1) < 0 && errno == EINTR) {
    }
    // The ends are closed only after the join, as the body may still be waiting on one.
    thread_.join();
  }
  if (stopRead_ >= 0) ::close(stopRead_);
  if (stopWrite_ >= 0) ::close(stopWrite_);
  stopRead_ = -1;
  stopWrite_ = -1;
}

}  // namespace quarnel::platform::direct_stream::internal
