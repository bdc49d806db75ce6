// A stand-in for the idb companion, as the idb frame source starts it:
//
//   idb_companion --udid <udid> --grpc-domain-sock <path> --debug-port <port>
//                 --only simulator --log-level info
//
// It serves the companion's video stream call on that socket without TLS: after the client's
// start request it answers with one text-only response (a log line), then with the H.264
// Annex-B bytes of a fixture stream cut into chunks, each in a response message (field 2, an
// embedded message whose field 2 holds the bytes). A stop request or the end of the request
// stream ends the call with status OK. The messages are written and read here with a few lines
// of wire code of its own, so the product's coder is checked against an independent one.
//
// Scripted through the environment (the source starts it with the test's environment):
//   QUARNEL_IDB_STANDIN_LOG        file that receives "pid <n>", one line per argument ("arg <text>"), then
//                                  "request <hex>" per request, "frame-responses <n>" (how
//                                  many responses will carry H.264 bytes), "stop",
//                                  "requests-ended" and "cancelled" as they happen
//   QUARNEL_IDB_STANDIN_FRAMES     pictures in the fixture stream (default 6)
//   QUARNEL_IDB_STANDIN_SOCKET_GATE  a file to wait for before the socket is created
//   QUARNEL_IDB_STANDIN_BEHAVIOUR  what happens once every chunk is written:
//     stream (default)     keep the call open, sending nothing more
//     end-status:<code>    end the call with that status code
//     exit                 write "standin companion crashed" to standard error and exit 3
//     exit-silently        exit 3 without a word
//     corrupt              send noise slices no decoder accepts, then keep the call open
//   and three that act before the socket exists:
//     no-socket            say so on standard error, never create the socket, run until killed
//     not-a-socket         put a plain file where the socket belongs, so no client can connect,
//                          and run until killed
//     exit-before-socket   write "standin companion gave up" to standard error and exit 4
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/h264/h264_fixture.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string environment(const char* name, const std::string& fallback = {}) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

std::mutex logMutex;

void logLine(const std::string& line) {
  const auto path = environment("QUARNEL_IDB_STANDIN_LOG");
  if (path.empty()) return;
  std::lock_guard lock(logMutex);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Ends the process at once, as a crashing companion would: no destructors, no exit handlers
// (and no leak report on standard error, which would change the tail the client reads).
[[noreturn]] void crash(const std::string& stderrLine, int status) {
  if (!stderrLine.empty()) {
    const std::string text = stderrLine + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
  }
  ::_exit(status);
}

// True while some client connection inherited by this process is still open. Runs in a forked
// child of a threaded process, so it allocates nothing.
bool clientConnectionOpen() {
  pollfd connections[64];
  nfds_t count = 0;
  for (int fd = 3; fd < 1024 && count < 64; ++fd) {
    struct stat info{};
    int listening = 0;
    socklen_t length = sizeof listening;
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening) continue;
    connections[count++] = {fd, POLLRDHUP, 0};
  }
  if (count == 0 || ::poll(connections, count, 0) < 0) return false;
  for (nfds_t i = 0; i < count; ++i) {
    if ((connections[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return true;
  }
  return false;
}

// Ends the process while a forked copy keeps its connections open until the client closes
// them (at most ten seconds, room for a loaded machine), so the client sees the process exit
// before it sees the stream break. A real crash makes both happen at once, and the client then
// reports whichever it notices first. The bound is a time, not a count of polls: bytes the
// client sends after the crash stay unread and would wake every poll at once.
[[noreturn]] void crashKeepingConnections(const std::string& stderrLine, int status) {
  if (::fork() == 0) {
    ::close(STDERR_FILENO);  // the exit text is the parent's alone
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (timespec now = start; now.tv_sec - start.tv_sec < 10 && clientConnectionOpen();
         ::clock_gettime(CLOCK_MONOTONIC, &now)) {
      const timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
    ::_exit(0);
  }
  crash(stderrLine, status);
}

void appendVarint(std::uint64_t value, Bytes& into) {
  while (value >= 0x80) {
    into.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  into.push_back(static_cast<std::uint8_t>(value));
}

void appendBytesField(std::uint8_t tag, const Bytes& bytes, Bytes& into) {
  into.push_back(tag);
  appendVarint(bytes.size(), into);
  into.insert(into.end(), bytes.begin(), bytes.end());
}

Bytes frameResponse(const Bytes& h264) {
  Bytes inner;
  appendBytesField(0x12, h264, inner);
  Bytes outer;
  appendBytesField(0x12, inner, outer);
  return outer;
}

Bytes textResponse(const std::string& text) {
  Bytes outer;
  appendBytesField(0x0a, Bytes(text.begin(), text.end()), outer);
  return outer;
}

// Noise behind a slice header: every decoder rejects these pictures.
Bytes noiseSlices(int count) {
  std::mt19937 random(11);
  Bytes slices;
  for (int i = 0; i < count; ++i) {
    slices.insert(slices.end(), {0x00, 0x00, 0x01, 0x65, 0x80});
    for (int b = 0; b < 60; ++b) slices.push_back(static_cast<std::uint8_t>(random() | 0x01));
  }
  slices.insert(slices.end(), {0x00, 0x00, 0x00, 0x01, 0x09, 0xf0});  // access unit delimiter
  return slices;
}

std::vector<Bytes> streamResponses(const std::string& behaviour) {
  const int frames = std::atoi(environment("QUARNEL_IDB_STANDIN_FRAMES", "6").c_str());
  auto stream = quarnel::testing::h264::encodeStream({.width = 64, .height = 48, .frameCount = frames});
  Bytes annexB = std::move(stream.annexB);
  if (behaviour == "corrupt") {
    const auto noise = noiseSlices(45);
    annexB.insert(annexB.end(), noise.begin(), noise.end());
  } else {
    // The delimiter's start code ends the last slice; the last picture itself waits, as on a
    // live stream, for a next picture that never comes, so a client shows all but the last.
    annexB.insert(annexB.end(), {0x00, 0x00, 0x00, 0x01, 0x09, 0xf0});
  }
  std::vector<Bytes> responses{textResponse("standin companion: video stream starting")};
  constexpr std::size_t chunk = 700;  // chunk edges fall anywhere, start codes included
  for (std::size_t at = 0; at < annexB.size(); at += chunk) {
    const auto end = std::min(annexB.size(), at + chunk);
    responses.push_back(frameResponse(Bytes(annexB.begin() + static_cast<std::ptrdiff_t>(at),
                                            annexB.begin() + static_cast<std::ptrdiff_t>(end))));
  }
  return responses;
}

std::string hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (auto byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0f]);
  }
  return text;
}

Bytes bytesOf(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  Bytes bytes;
  if (!buffer.Dump(&slices).ok()) return bytes;
  for (const auto& slice : slices) bytes.insert(bytes.end(), slice.begin(), slice.end());
  return bytes;
}

grpc::ByteBuffer bufferOf(const Bytes& bytes) {
  grpc::Slice slice(bytes.data(), bytes.size());
  return grpc::ByteBuffer(&slice, 1);
}

class VideoStream final : public grpc::ServerGenericBidiReactor {
 public:
  explicit VideoStream(std::string behaviour) : behaviour_(std::move(behaviour)) { StartRead(&request_); }

  void OnReadDone(bool ok) override {
    std::lock_guard lock(mutex_);
    if (!ok) {
      logLine("requests-ended");
      requestsEnded_ = true;
      finishIfDone();
      return;
    }
    const auto bytes = bytesOf(request_);
    logLine("request " + hex(bytes));
    if (!bytes.empty() && bytes[0] == 0x0a && !started_) {
      started_ = true;
      responses_ = streamResponses(behaviour_);
      logLine("frame-responses " + std::to_string(responses_.size() - 1));
      writeNext();
    } else if (!bytes.empty() && bytes[0] == 0x12) {
      logLine("stop");
      stopRequested_ = true;
      finishIfDone();
    }
    if (!finished_) StartRead(&request_);
  }

  void OnWriteDone(bool ok) override {
    std::lock_guard lock(mutex_);
    writing_ = false;
    if (!ok) return;  // the call was cancelled
    ++next_;
    if (stopRequested_ || requestsEnded_) {
      finishIfDone();
    } else if (next_ < responses_.size()) {
      writeNext();
    } else {
      allWritten();
    }
  }

  void OnCancel() override { logLine("cancelled"); }
  void OnDone() override { delete this; }

 private:
  void writeNext() {
    writing_ = true;
    outgoing_ = bufferOf(responses_[next_]);
    StartWrite(&outgoing_);
  }

  void allWritten() {
    if (behaviour_ == "exit") crashKeepingConnections("standin companion crashed", 3);
    if (behaviour_ == "exit-silently") crashKeepingConnections({}, 3);
    if (behaviour_.rfind("end-status:", 0) == 0) {
      const int code = std::atoi(behaviour_.substr(11).c_str());
      finish(grpc::Status(static_cast<grpc::StatusCode>(code), "standin companion ended the stream"));
    }
  }

  void finishIfDone() {
    if (!writing_ && (stopRequested_ || requestsEnded_)) finish(grpc::Status::OK);
  }

  void finish(const grpc::Status& status) {
    if (finished_) return;
    finished_ = true;
    Finish(status);
  }

  std::mutex mutex_;
  std::string behaviour_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer outgoing_;
  std::vector<Bytes> responses_;
  std::size_t next_ = 0;
  bool started_ = false;
  bool writing_ = false;
  bool stopRequested_ = false;
  bool requestsEnded_ = false;
  bool finished_ = false;
};

class CompanionService final : public grpc::CallbackGenericService {
 public:
  explicit CompanionService(std::string behaviour) : behaviour_(std::move(behaviour)) {}

  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
    if (context->method() != "/idb.CompanionService/video_stream") {
      return grpc::CallbackGenericService::CreateReactor(context);  // unimplemented
    }
    return new VideoStream(behaviour_);
  }

 private:
  std::string behaviour_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath;
  logLine("pid " + std::to_string(::getpid()));
  for (int i = 1; i < argc; ++i) {
    logLine(std::string("arg ") + argv[i]);
    if (std::string(argv[i]) == "--grpc-domain-sock" && i + 1 < argc) socketPath = argv[i + 1];
  }
  if (socketPath.empty()) crash("standin companion: no --grpc-domain-sock given", 2);

  const auto behaviour = environment("QUARNEL_IDB_STANDIN_BEHAVIOUR", "stream");
  if (behaviour == "exit-before-socket") crash("standin companion gave up", 4);
  if (behaviour == "no-socket") {
    const std::string line = "standin companion: serving no socket\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (behaviour == "not-a-socket") {
    const int fd = ::open(socketPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  const auto gate = environment("QUARNEL_IDB_STANDIN_SOCKET_GATE");
  while (!gate.empty() && !std::filesystem::exists(gate)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  CompanionService service(behaviour);
  grpc::ServerBuilder builder;
  // The socket is bound and listening under another name first and then renamed into place,
  // so a client that connects as soon as the file appears never meets a socket that is bound
  // but not yet listening (and a refused connection that no test asked for).
  const std::string bindingPath = socketPath + ".binding";
  builder.AddListeningPort("unix:" + bindingPath, grpc::InsecureServerCredentials());
  builder.RegisterCallbackGenericService(&service);
  auto server = builder.BuildAndStart();
  if (!server) crash("standin companion: cannot serve on " + socketPath, 5);
  if (::rename(bindingPath.c_str(), socketPath.c_str()) != 0) {
    crash("standin companion: cannot move its socket to " + socketPath, 5);
  }
  server->Wait();  // until killed, as the real companion runs
  return 0;
}
