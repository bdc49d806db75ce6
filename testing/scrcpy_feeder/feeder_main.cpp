// The stand-in device's side of a screen stream, in two roles the stand-in `adb` starts:
//
//   scrcpy-feeder forward <serial> <device pid> <socket name> <connections to close>
//     What `adb forward tcp:0 localabstract:<name>` leaves running: it listens on a free
//     loopback port, prints the port on standard output and relays every connection to the
//     device's abstract socket. A connection arriving while nothing listens there is closed at
//     once, as adb does; so are the first <connections to close> ones (a server not up yet).
//   scrcpy-feeder server <serial> <device pid> <device words...>
//     What `adb shell CLASSPATH=… app_process / <class> <version> <options...>` runs: it checks
//     the server file was pushed and every option, listens on the abstract socket named by the
//     scid and sends the device's configured H.264 Annex-B bytes, raw, on the accepted
//     connection.
//
// The device's "scrcpy" behaviour (in its AVD definition) says what the server does:
//   "stream"      path of the Annex-B file to send        "loops" how often (default 1)
//   "frames"      "screen": instead of a file, the screen of a browser-backed device as it is
//                 now, one screencap after another encoded with libx264, at most max_fps a
//                 second, until the peer or the device goes ("maxFrames" ends it sooner)
//   "chunkBytes"  size of each write (default 65536)
//   "afterStream" "hold" (default: keep the connection until the peer closes), "close" (end
//                 the stream and exit 0) or "exit" (write "exitStderr" and exit 1)
//   "exitStderr"  also written, followed by exit 1, when the server gets SIGUSR1 (a test's cue
//                 for a server that dies while streaming)
//   "exitAtOnce"  write "exitStderr" to standard error and exit 1 before listening
// Both roles end when the device's process is gone, so a test that dies leaves nothing behind.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/android/standin_device.hpp"
#include "testing/browser_device/browser_device.hpp"
#include "testing/h264/h264_fixture.hpp"

using namespace quarnel::testing::android;
using nlohmann::json;

namespace {

int devicePid = 0;
char exitLine[512];
std::size_t exitLineLength = 0;

void exitOnCue(int) {
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, exitLine, exitLineLength);
  ::_exit(1);
}

bool deviceAlive() { return devicePid > 0 && ::kill(devicePid, 0) == 0; }

void log(const std::string& serial, json entry) {
  StateLock lock;
  appendLog(serial, {{"scrcpy", std::move(entry)}});
}

// The device's abstract socket, kept apart from any real one on this machine.
sockaddr_un abstractAddress(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string full = "quarnel-standin/" + name;
  std::memcpy(address.sun_path + 1, full.data(), std::min(full.size(), sizeof address.sun_path - 2));
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
  return address;
}

// Waits until `fd` is readable, watching the device; false once the device is gone.
bool awaitReadable(int fd) {
  while (deviceAlive()) {
    pollfd wait{fd, POLLIN, 0};
    int ready = ::poll(&wait, 1, 200);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

bool sendAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Copies the device's bytes to the client until either side closes.
void relay(int client, int device) {
  char buffer[65536];
  while (deviceAlive()) {
    pollfd fds[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
    if (::poll(fds, 2, 200) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0 || !sendAll(device, buffer, static_cast<std::size_t>(n))) break;
    }
    if (fds[1].revents) {
      ssize_t n = ::recv(device, buffer, sizeof buffer, 0);
      if (n <= 0 || !sendAll(client, buffer, static_cast<std::size_t>(n))) break;
    }
  }
  ::close(client);
  ::close(device);
}

int forward(const std::string& serial, const std::string& name, int closeFirst) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::cerr << "cannot bind a loopback port: " << std::strerror(errno) << "\n";
    return 1;
  }
  std::cout << ntohs(address.sin_port) << "\n" << std::flush;
  ::close(STDOUT_FILENO);
  for (int count = 1; awaitReadable(listener); ++count) {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    socklen_t deviceLength = 0;
    auto deviceAddress = abstractAddress(name, deviceLength);
    int device = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool served = count > closeFirst && device >= 0 &&
                  ::connect(device, reinterpret_cast<sockaddr*>(&deviceAddress), deviceLength) == 0;
    log(serial, {{"connection", count}, {"served", served}});
    if (!served) {
      ::close(client);
      if (device >= 0) ::close(device);
      continue;
    }
    std::thread(relay, client, device).detach();
  }
  return 0;
}

int serverFails(const std::string& serial, const std::string& message) {
  log(serial, {{"server", "failed"}, {"message", message}});
  std::cerr << message << "\n";
  return 1;
}

std::vector<char> readStream(const json& behaviour) {
  std::vector<char> bytes;
  if (!behaviour.contains("stream")) return bytes;
  std::ifstream in(behaviour["stream"].get<std::string>(), std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return bytes;
}

// Streams the device's screen as the real server streams the display: every picture encoded
// as it is taken, so the stream shows what the page shows now. A browser device takes a second
// or so per screencap, so the rate is the screencap's, capped at max_fps. The first picture is
// taken before the server listens, so a client that connects gets its first bytes at once.
class ScreenStream {
 public:
  ScreenStream(std::string serial, const json& behaviour, int maxFps)
      : serial_(std::move(serial)),
        maxFrames_(behaviour.value("maxFrames", 0)),
        interval_(1000 / std::clamp(maxFps > 0 ? maxFps : 10, 1, 60)) {
    StateLock lock;
    device_ = readJsonFile(deviceRecordPath(serial_));
  }

  bool ready() const { return quarnel::testing::browser::isBrowserDevice(device_); }

  // Takes and encodes the next picture.
  void capture() {
    namespace h264 = quarnel::testing::h264;
    auto picture = h264::decodePng(quarnel::testing::browser::browserScreencap(device_));
    // The encoder takes whole 2 × 2 blocks: an odd edge row or column is left off.
    const int width = picture.width & ~1, height = picture.height & ~1;
    if (width != picture.width || height != picture.height) {
      h264::SourcePicture even{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
      for (int y = 0; y < height; ++y)
        std::copy_n(picture.bgra.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 4, width * 4,
                    even.bgra.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
      picture = std::move(even);
    }
    if (!encoder_) {
      encoder_.emplace(width, height);
      log(serial_, {{"server", "streaming"}, {"width", width}, {"height", height}});
    }
    unit_ = encoder_->encode(picture);
  }

  int run(int client) {
    int frames = 0;
    while (true) {
      const auto due = std::chrono::steady_clock::now() + interval_;
      if (!sendAll(client, reinterpret_cast<const char*>(unit_.data()), unit_.size())) return 0;  // the client went away
      if (++frames == maxFrames_ || !deviceAlive()) break;
      std::this_thread::sleep_until(due);
      capture();
    }
    log(serial_, {{"server", "sent"}, {"frames", frames}});
    char ignored[256];
    while (awaitReadable(client) && ::recv(client, ignored, sizeof ignored, 0) > 0) {
    }
    return 0;
  }

 private:
  std::string serial_;
  json device_;
  int maxFrames_;
  std::chrono::milliseconds interval_;
  std::optional<quarnel::testing::h264::StreamEncoder> encoder_;
  std::vector<std::uint8_t> unit_;
};

bool isConnectionId(const std::string& text) {
  if (text.size() != 8 || text[0] > '7') return false;
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

int server(const std::string& serial, const std::vector<std::string>& words) {
  json device;
  {
    StateLock lock;
    device = readJsonFile(deviceRecordPath(serial));
  }
  const json behaviour = device["behaviour"].value("scrcpy", json::object());
  const std::string classpath = words.at(0).substr(std::strlen("CLASSPATH="));
  if (!device.value("files", json::object()).contains(classpath))
    return serverFails(serial, "Error: Could not find or load main class com.genymobile.scrcpy.Server");
  if (words.size() < 5 || words[1] != "app_process" || words[2] != "/" || words[3] != "com.genymobile.scrcpy.Server")
    return serverFails(serial, "Error: Could not find or load main class " + (words.size() > 3 ? words[3] : ""));
  if (words[4] != "4.0")
    return serverFails(serial, "[server] ERROR: The server version (4.0) does not match the client (" + words[4] + ")");
  // The options this stand-in serves, in the order the client must send them.
  const std::vector<std::string> keys{"scid", "log_level", "video", "audio", "control", "cleanup",
                                      "raw_stream", "max_fps", "tunnel_forward"};
  const std::map<std::string, std::string> fixed{{"log_level", "info"}, {"video", "true"}, {"audio", "false"},
                                                 {"control", "false"}, {"cleanup", "true"},
                                                 {"raw_stream", "true"}, {"tunnel_forward", "true"}};
  if (words.size() != 5 + keys.size()) return serverFails(serial, "[server] ERROR: unexpected option list");
  json options = json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto& word = words[5 + i];
    auto equals = word.find('=');
    if (equals == std::string::npos || word.substr(0, equals) != keys[i])
      return serverFails(serial, "[server] ERROR: Unknown server option: " + word);
    auto value = word.substr(equals + 1);
    auto expected = fixed.find(keys[i]);
    if (expected != fixed.end() && value != expected->second)
      return serverFails(serial, "[server] ERROR: unsupported " + word);
    options[keys[i]] = value;
  }
  if (!isConnectionId(options["scid"])) return serverFails(serial, "[server] ERROR: Invalid scid: " + options["scid"].get<std::string>());
  if (options["max_fps"].get<std::string>().find_first_not_of("0123456789") != std::string::npos)
    return serverFails(serial, "[server] ERROR: Invalid max_fps");
  const auto exitText = behaviour.value("exitStderr", std::string("[server] ERROR: exit"));
  if (behaviour.value("exitAtOnce", false)) return serverFails(serial, exitText);
  exitLineLength = std::min(exitText.size() + 1, sizeof exitLine);
  std::memcpy(exitLine, (exitText + "\n").data(), exitLineLength);
  ::signal(SIGUSR1, exitOnCue);

  std::optional<ScreenStream> screen;
  if (behaviour.value("frames", std::string()) == "screen") {
    screen.emplace(serial, behaviour, std::stoi(options["max_fps"].get<std::string>()));
    if (!screen->ready()) return serverFails(serial, "[server] ERROR: this stand-in streams the screen of a browser device only");
    screen->capture();
  }

  socklen_t length = 0;
  auto address = abstractAddress("scrcpy_" + options["scid"].get<std::string>(), length);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 1) != 0)
    return serverFails(serial, std::string("[server] ERROR: cannot listen: ") + std::strerror(errno));
  log(serial, {{"server", "listening"}, {"options", options}});
  if (!awaitReadable(listener)) return 0;
  int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);  // one video socket, as the server accepts
  if (client < 0) return 1;

  if (screen) return screen->run(client);
  const auto stream = readStream(behaviour);
  const std::size_t chunk = std::max(1, behaviour.value("chunkBytes", 65536));
  const int loops = behaviour.value("loops", 1);
  std::size_t sent = 0;
  for (int loop = 0; loop < loops; ++loop) {
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      const auto length = std::min(chunk, stream.size() - at);
      if (!sendAll(client, stream.data() + at, length)) return 0;  // the client went away
      sent += length;
    }
  }
  log(serial, {{"server", "sent"}, {"bytes", sent}});
  const auto after = behaviour.value("afterStream", std::string("hold"));
  if (after == "close") return ::close(client), 0;
  if (after == "exit") return serverFails(serial, exitText);
  char ignored[256];
  while (awaitReadable(client) && ::recv(client, ignored, sizeof ignored, 0) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 5 && args[0] == "forward") {
      devicePid = std::stoi(args[2]);
      return forward(args[1], args[3], std::stoi(args[4]));
    }
    if (args.size() >= 4 && args[0] == "server") {
      devicePid = std::stoi(args[2]);
      return server(args[1], std::vector<std::string>(args.begin() + 3, args.end()));
    }
  } catch (const std::exception& error) {
    std::cerr << "stand-in scrcpy feeder: " << error.what() << "\n";
    return 2;
  }
  std::cerr << "usage: scrcpy-feeder forward|server ...\n";
  return 2;
}
