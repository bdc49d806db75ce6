/*
 * Listens on a Unix socket as an X display and answers clients from a background thread, one at a
 * time, while others wait in the listen backlog. serve() accepts a connection and serveClient()
 * handles its set-up and then its requests until the client leaves or the stop pipe becomes
 * readable. The test thread shares only the power level and the Info count with that thread, both
 * under `mutex_`.
 */
#include "testing/x11/dpms_display_standin.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace quarnel::testing {

namespace {

// Chosen here and told to clients in the QueryExtension reply; the three numbers below are fixed
// by the protocol.
constexpr std::uint8_t dpmsMajorOpcode = 140;
constexpr std::uint8_t queryExtension = 98;
constexpr std::uint8_t dpmsCapable = 1;
constexpr std::uint8_t dpmsInfo = 7;

// Low byte first whatever the host's order, matching serveClient, which accepts little-endian
// clients only.
void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}
std::uint16_t get16(const unsigned char* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

// Reads exactly `size` bytes, or false when the client went away.
bool readAll(int fd, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the peer closed the connection, possibly in the middle of a message.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// A 32-byte reply: type 1, `first` in byte 1, the sequence number, no extra length, `body`
// from byte 8 on.
std::string reply(std::uint16_t sequence, const std::string& body, std::uint8_t first = 0) {
  std::string out{char(1), static_cast<char>(first)};
  put16(out, sequence);
  put32(out, 0);
  out += body;
  // Pads short bodies and would cut one longer than 24 bytes.
  out.resize(32, '\0');
  return out;
}

}  // namespace

DpmsDisplayStandIn::DpmsDisplayStandIn() {
  ::mkdir("/tmp/.X11-unix", 01777);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("no socket for the stand-in display");
  // Starting from the process id keeps parallel test processes apart: pid 12345 starts at 645. If
  // another process takes a path after the access check, bind fails and the next number is tried.
  for (int candidate = 600 + ::getpid() % 300; candidate < 1400; ++candidate) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(candidate);
    if (::access(path.c_str(), F_OK) == 0) continue;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      number_ = candidate;
      path_ = path;
      break;
    }
  }
  int ends[2];
  if (number_ < 0 || ::listen(listener_, 8) != 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
    ::close(listener_);
    // `path_` is set only after a successful bind, so this never removes another display's socket.
    if (!path_.empty()) ::unlink(path_.c_str());
    throw std::runtime_error("the stand-in display could not listen");
  }
  stopRead_ = ends[0];
  stopWrite_ = ends[1];
  // Started last, because serve() uses the listener and the stop pipe at once.
  thread_ = std::thread([this] { serve(); });
}

DpmsDisplayStandIn::~DpmsDisplayStandIn() {
  // Nobody reads this byte, so the pipe stays readable and stops serveClient's poll and then
  // serve's. The descriptors are closed only after the join, when the thread no longer uses them.
  const char byte = 1;
  (void)::write(stopWrite_, &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(stopRead_);
  ::close(stopWrite_);
  ::unlink(path_.c_str());
}

void DpmsDisplayStandIn::setPowerLevel(PowerLevel level) {
  std::lock_guard lock(mutex_);
  level_ = level;
}

int DpmsDisplayStandIn::infoRequests() const {
  std::lock_guard lock(mutex_);
  return infoRequests_;
}

bool DpmsDisplayStandIn::waitForInfoRequestsAbove(int count) const {
  std::unique_lock lock(mutex_);
  // Returns false on timeout. The count is tested before waiting, so requests answered before the
  // call also satisfy it.
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return infoRequests_ > count; });
}

// One client at a time, served until it goes or the stand-in stops.
void DpmsDisplayStandIn::serve() {
  for (;;) {
    pollfd fds[] = {{stopRead_, POLLIN, 0}, {listener_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
    // The stop pipe is looked at first, so a waiting client cannot delay the shutdown.
    if (fds[0].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    serveClient(client);
    ::close(client);
  }
}

void DpmsDisplayStandIn::serveClient(int client) {
  // The set-up request: byte order, protocol version, then the authorisation name and data.
  unsigned char setup[12];
  if (!readAll(client, setup, sizeof setup) || setup[0] != 'l') return;
  // Rounds up to a multiple of four, as the fields are padded on the wire: a name of 18 bytes
  // takes 20. The contents are ignored but must be consumed, or the first request would be read
  // from the wrong place.
  const std::size_t authName = (get16(setup + 6) + 3u) & ~3u;
  const std::size_t authData = (get16(setup + 8) + 3u) & ~3u;
  std::string skipped(authName + authData, '\0');
  if (!readAll(client, skipped.data(), skipped.size())) return;

  const std::string vendor = "Stand-in";  // 8 bytes, already a multiple of four
  std::string details;
  put32(details, 1);           // release
  put32(details, 0x00200000);  // resource id base
  put32(details, 0x001FFFFF);  // resource id mask
  put32(details, 0);           // motion buffer size
  put16(details, static_cast<std::uint16_t>(vendor.size()));
  put16(details, 0xFFFF);      // largest request
  // The leading zeros announce no screens and no pixmap formats, so nothing follows the vendor
  // name.
  details += std::string{char(0), char(0), char(0), char(0), char(32), char(32), char(8), char(255)};
  details += std::string(4, '\0');
  details += vendor;
  std::string accepted{char(1), char(0)};
  put16(accepted, 11);
  put16(accepted, 0);
  // Counted in units of four bytes: the 40 bytes of details give 10. A vendor name of another
  // length would need padding here.
  put16(accepted, static_cast<std::uint16_t>(details.size() / 4));
  if (!writeAll(client, accepted + details)) return;

  // The first request after set-up has number 1, and the 16-bit counter wraps as the protocol's
  // does.
  for (std::uint16_t sequence = 1;; ++sequence) {
    pollfd fds[] = {{stopRead_, POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno == EINTR) {
      // Cancels the loop's increment, since no request was read; otherwise replies would carry
      // numbers the client doesn't expect.
      --sequence;
      continue;
    }
    if (fds[0].revents != 0) return;
    unsigned char header[4];
    if (!readAll(client, header, sizeof header)) return;
    // The length includes the 4-byte header: a query for "DPMS" says 3 units, 12 bytes, leaving a
    // body of 8.
    const std::size_t length = get16(header + 2) * 4u;
    std::string body(length > 4 ? length - 4 : 0, '\0');
    if (!readAll(client, body.data(), body.size())) return;

    std::string answer;
    if (header[0] == queryExtension) {
      // The name's length is in the first two bytes, two unused bytes follow, and the name starts
      // at 4.
      const std::size_t nameLength = get16(reinterpret_cast<const unsigned char*>(body.data()));
      const bool present = body.substr(4, nameLength) == "DPMS";
      answer = reply(sequence, std::string{static_cast<char>(present), static_cast<char>(present ? dpmsMajorOpcode : 0),
                                           char(0), char(0)});
    } else if (header[0] == dpmsMajorOpcode && header[1] == dpmsCapable) {
      answer = reply(sequence, std::string{char(1)});
    } else if (header[0] == dpmsMajorOpcode && header[1] == dpmsInfo) {
      std::string info;
      {
        // Held just for reading the level, so a slow client cannot block setPowerLevel during the
        // write.
        std::lock_guard lock(mutex_);
        put16(info, level_);
      }
      info.push_back(char(1));  // power saving enabled
      answer = reply(sequence, info);
    } else {
      // BadRequest.
      answer = std::string{char(0), char(1)};
      put16(answer, sequence);
      put32(answer, 0);
      put16(answer, header[1]);
      answer.push_back(static_cast<char>(header[0]));
      answer.resize(32, '\0');
    }
    if (!writeAll(client, answer)) return;
    // Counted after the reply is written, so a woken waiter knows it was sent; a failed write is
    // not counted. The level was read earlier, so a count that rises just after setPowerLevel may
    // belong to a reply with the previous level.
    if (header[0] == dpmsMajorOpcode && header[1] == dpmsInfo) {
      std::lock_guard lock(mutex_);
      ++infoRequests_;
      changed_.notify_all();
    }
  }
}

}  // namespace quarnel::testing
