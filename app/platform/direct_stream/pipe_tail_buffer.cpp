#include "app/platform/direct_stream/pipe_tail_buffer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::platform::direct_stream {

struct PipeTailBuffer::Impl {
  std::size_t capacity;
  mutable std::mutex lock;
  std::string buffer;
  bool ended = false;  // the reader is gone: nothing more will be taken from the pipe
  int readEnd = -1;
  int writeEnd = -1;
  int wakeRead = -1;  // written to stop the reader
  int wakeWrite = -1;
  std::thread reader;

  void read() {
    readUntilStopped();
    std::lock_guard guard(lock);
    ended = true;
  }

  void readUntilStopped() {
    char chunk[4096];
    while (true) {
      pollfd fds[2] = {{readEnd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      // Read and kept under the lock, so that bytes are never out of the pipe without being in
      // the buffer: `awaitDrained` relies on it. The read cannot block, as only this thread
      // reads and the pipe is readable.
      std::lock_guard guard(lock);
      const ssize_t count = ::read(readEnd, chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;  // end of file: the child closed its standard error
      buffer.append(chunk, static_cast<std::size_t>(count));
      if (buffer.size() > capacity) buffer.erase(0, buffer.size() - capacity);
    }
  }
};

PipeTailBuffer::PipeTailBuffer(std::size_t capacity) : impl_(std::make_shared<Impl>()) {
  impl_->capacity = capacity;
  int pipeEnds[2];
  int wakeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw SystemError("pipe failed", errno);
  if (::pipe2(wakeEnds, O_CLOEXEC) != 0) {
    int failure = errno;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    throw SystemError("pipe failed", failure);
  }
  impl_->readEnd = pipeEnds[0];
  impl_->writeEnd = pipeEnds[1];
  impl_->wakeRead = wakeEnds[0];
  impl_->wakeWrite = wakeEnds[1];
  impl_->reader = std::thread([impl = impl_.get()] { impl->read(); });
}

PipeTailBuffer::~PipeTailBuffer() {
  stopReading();
  for (int* fd : {&impl_->readEnd, &impl_->wakeRead, &impl_->wakeWrite}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  closeWriteEnd();
}

void PipeTailBuffer::awaitDrained(std::chrono::milliseconds limit) const {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (true) {
    {
      std::lock_guard guard(impl_->lock);
      int unread = 0;
      if (impl_->ended || ::ioctl(impl_->readEnd, FIONREAD, &unread) != 0 || unread == 0) return;
    }
    if (std::chrono::steady_clock::now() >= giveUp) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int PipeTailBuffer::writeDescriptor() const { return impl_->writeEnd; }

void PipeTailBuffer::closeWriteEnd() {
  if (impl_->writeEnd >= 0) ::close(impl_->writeEnd);
  impl_->writeEnd = -1;
}

void PipeTailBuffer::stopReading() {
  if (!impl_->reader.joinable()) return;
  const char wake = 1;
  [[maybe_unused]] auto written = ::write(impl_->wakeWrite, &wake, 1);
  impl_->reader.join();
}

std::string PipeTailBuffer::tail(std::size_t maxCharacters) const {
  std::string copy;
  {
    std::lock_guard guard(impl_->lock);
    copy = impl_->buffer;
  }
  // Kept bytes that begin inside a character are no text at all.
  if (!base::isValidUtf8(copy)) return {};
  const std::string_view text = base::trimmed(copy, base::TrimSet::whitespaceAndNewlines);
  if (text.empty() || maxCharacters == 0) return {};
  // Counted in user-perceived characters: a line break written "\r\n", a flag or a letter
  // with its accents is one, and a cut never splits one.
  const auto characters = base::graphemes(text);
  if (characters.size() <= maxCharacters) return std::string(text);
  const std::string_view first = characters[characters.size() - maxCharacters];
  return std::string(text.substr(static_cast<std::size_t>(first.data() - text.data())));
}

std::string helperStatusDescription(const std::string& prefix, bool hasProcess, int pid,
                                    bool running, int terminationStatus,
                                    const PipeTailBuffer* stderrTail) {
  if (!hasProcess) return prefix + "none";
  std::string text = prefix + std::to_string(pid) + "(" +
                     (running ? std::string("alive")
                              : "EXITED(" + std::to_string(terminationStatus) + ")") +
                     ")";
  if (stderrTail) {
    const auto tail = stderrTail->tail(120);
    if (!tail.empty()) text += " stderr=\u2026" + tail;
  }
  return text;
}

}  // namespace quarnel::platform::direct_stream
