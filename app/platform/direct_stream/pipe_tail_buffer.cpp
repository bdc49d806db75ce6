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

namespace {

bool isWhiteSpace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool extendsPreviousCharacter(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

struct Scalar {
  char32_t value;
  std::size_t at;
};

}  // namespace

std::string PipeTailBuffer::tail(std::size_t maxCharacters) const {
  std::string copy;
  {
    std::lock_guard guard(impl_->lock);
    copy = impl_->buffer;
  }
  std::vector<Scalar> scalars;
  for (std::size_t at = 0; at < copy.size();) {
    const auto scalar = base::decodeUtf8(copy, at);
    if (scalar.length == 0) return {};
    scalars.push_back({scalar.scalar, at});
    at += scalar.length;
  }
  std::size_t first = 0;
  std::size_t last = scalars.size();
  while (first < last && isWhiteSpace(scalars[first].value)) ++first;
  while (last > first && isWhiteSpace(scalars[last - 1].value)) --last;
  if (first == last || maxCharacters == 0) return {};
  const std::size_t endByte = last < scalars.size() ? scalars[last].at : copy.size();
  // Walk back over whole characters.
  std::size_t start = last;
  std::size_t characters = 0;
  while (start > first && characters < maxCharacters) {
    --start;
    while (start > first && (extendsPreviousCharacter(scalars[start].value) ||
                             scalars[start - 1].value == 0x200D)) {
      --start;
    }
    ++characters;
  }
  return copy.substr(scalars[start].at, endByte - scalars[start].at);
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
