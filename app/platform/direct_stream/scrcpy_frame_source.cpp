#include "app/platform/direct_stream/scrcpy_frame_source.hpp"

#include <pthread.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "app/platform/adb_locator.hpp"
#include "app/platform/child_process.hpp"
#include "app/platform/direct_stream/pipe_tail_buffer.hpp"
#include "app/platform/process_runner.hpp"
#include "base/utf8.hpp"

namespace quarnel::platform::direct_stream {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kReceiveSize = 1048576;
constexpr auto kFirstBytesWindow = 2s;
constexpr auto kPollInterval = 100ms;
constexpr auto kPauseAfterFailedAttempt = 300ms;
constexpr std::size_t kStderrCapacity = 4096;
constexpr std::size_t kExitTailCharacters = 300;

}  // namespace

// Shared by the socket thread, the server's exit watcher and the main executor; every field
// is read and written under `lock`.
struct ScrcpyFrameSource::StreamState {
  std::mutex lock;
  bool sawBytes = false;     // a non-empty read arrived; never reset
  bool probeClosed = false;  // this attempt's connection closed or failed before any byte
  std::optional<std::string> serverExit;  // set once, by the first exit
  int attempt = 0;                        // the attempt whose close sets probeClosed

  bool anyWakeReason() {
    std::lock_guard guard(lock);
    return sawBytes || probeClosed || serverExit;
  }
};

// The Asio loop of every source: one thread that runs for the life of the process, each
// connection attempt on a strand of its own. It is never torn down, so a connection object that
// a late callback still holds never outlives its loop.
struct ScrcpyFrameSource::SocketContext {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread;

  SocketContext() : thread([this] {
    pthread_setname_np(pthread_self(), "scrcpy-socket");
    io.run();
  }) {}

  static SocketContext& processWide() {
    static auto* context = new SocketContext();  // deliberately never destroyed
    return *context;
  }

  // Blocks until the completions that closing sockets just queued have run, so that none of
  // them runs after the source that made them is gone.
  void drain() {
    std::mutex mutex;
    std::condition_variable done;
    bool drained = false;
    asio::post(io, [&] {
      asio::post(io, [&] {
        std::lock_guard guard(mutex);
        drained = true;
        done.notify_all();
      });
    });
    std::unique_lock lock(mutex);
    done.wait_for(lock, 2s, [&] { return drained; });
  }
};

// One connection attempt: its socket, its strand and the gate that resumes the waiting
// attempt exactly once, however the connect ends.
struct ScrcpyFrameSource::Connection {
  asio::strand<asio::io_context::executor_type> strand;
  tcp::socket socket;
  std::mutex gateLock;
  bool resumed = false;
  // Left unfilled: a read touches only the pages it writes, and reads are seldom near the
  // largest size (a zero-filled megabyte stayed resident for the whole run).
  std::unique_ptr<std::uint8_t[]> buffer;

  explicit Connection(asio::io_context& io) : strand(asio::make_strand(io)), socket(strand) {}

  bool claimResume() {
    std::lock_guard guard(gateLock);
    if (resumed) return false;
    resumed = true;
    return true;
  }
  void cancel(const std::shared_ptr<Connection>& self) {
    asio::post(strand, [self] {
      boost::system::error_code ignored;
      self->socket.shutdown(tcp::socket::shutdown_both, ignored);
      self->socket.close(ignored);
    });
  }
};

namespace {

// What a read completion needs; it holds the source and the decoder only weakly.
struct ReadContext {
  base::Executor* main = nullptr;
  std::weak_ptr<ScrcpyFrameSource> source;
  std::weak_ptr<H264StreamDecoder> decoder;
  std::shared_ptr<ScrcpyFrameSource::StreamState> state;
  std::shared_ptr<TransportPayloadCounter> counter;
  int attempt = 0;
  std::function<void()> wake;                     // posted: re-check the wait for first bytes
  std::function<void(const std::string&)> fail;   // posted: the stream ended or broke
};

void postRead(const std::shared_ptr<ScrcpyFrameSource::Connection>& connection,
              const std::shared_ptr<ReadContext>& reader);

// One read completion, on the attempt's strand: the only per-read work here is the flag and
// the counter; the bytes go to the decoder's own queue unchanged. Asio has no connection state
// apart from its operations: a connection that breaks once the stream is up shows here, as a
// failed read ("scrcpy socket error: …") or the peer's close ("scrcpy stream ended").
void handleReceive(const std::shared_ptr<ScrcpyFrameSource::Connection>& connection,
                   const std::shared_ptr<ReadContext>& reader, const boost::system::error_code& error,
                   std::size_t count) {
  auto& state = *reader->state;
  if (count > 0) {
    bool first;
    {
      std::lock_guard guard(state.lock);
      first = !state.sawBytes;
      state.sawBytes = true;
    }
    reader->counter->increment();
    if (auto decoder = reader->decoder.lock()) decoder->feed(std::span(connection->buffer.get(), count));
    if (first) reader->main->post(reader->wake);
  }
  if (!error) {
    if (!reader->source.expired() && !reader->decoder.expired()) postRead(connection, reader);
    return;
  }
  bool sawBytes;
  {
    std::lock_guard guard(state.lock);
    sawBytes = state.sawBytes;
    if (!sawBytes && state.attempt == reader->attempt) state.probeClosed = true;
  }
  if (!sawBytes) {
    reader->main->post(reader->wake);
    return;
  }
  const std::string text =
      error == asio::error::eof ? "scrcpy stream ended" : "scrcpy socket error: " + error.message();
  reader->main->post([fail = reader->fail, text] { fail(text); });
}

void postRead(const std::shared_ptr<ScrcpyFrameSource::Connection>& connection,
              const std::shared_ptr<ReadContext>& reader) {
  connection->socket.async_read_some(asio::buffer(connection->buffer.get(), kReceiveSize),
                                     [connection, reader](const boost::system::error_code& error, std::size_t count) {
                                       handleReceive(connection, reader, error, count);
                                     });
}

}  // namespace

// The local adb process that runs the server on the device. The shared child-process launcher
// sends its standard output to the null device and its standard error into the tail buffer's
// pipe; its exit runs `exited` on the launcher's watcher thread. That thread is detached, so
// the owner waits for `exitHandled` before it goes.
struct ScrcpyFrameSource::ServerProcess {
  std::shared_ptr<ChildProcess> child;
  std::shared_ptr<PipeTailBuffer> tail;
  std::mutex mutex;
  std::function<void()> onExit;  // removed by stop
  std::atomic<bool> exitHandled{false};

  bool isRunning() const { return child && child->isRunning(); }

  void exited() {
    std::function<void()> handler;
    {
      std::lock_guard guard(mutex);
      handler = onExit;
    }
    if (handler) {
      // What the child wrote before its exit belongs in the exit text.
      tail->awaitDrained(1s);
      {
        std::lock_guard guard(mutex);
        handler = onExit;
      }
      if (handler) handler();
    }
    exitHandled = true;
  }
};

std::shared_ptr<ScrcpyFrameSource> ScrcpyFrameSource::make(const ProcessRunner& runner, std::string serial,
                                                           int maxFPS, base::Executor& mainExecutor,
                                                           const base::Clock& clock) {
  return std::shared_ptr<ScrcpyFrameSource>(
      new ScrcpyFrameSource(runner, std::move(serial), maxFPS, mainExecutor, clock));
}

ScrcpyFrameSource::ScrcpyFrameSource(const ProcessRunner& runner, std::string serial, int maxFPS,
                                     base::Executor& mainExecutor, const base::Clock& clock)
    : runner_(runner), serial_(std::move(serial)), maxFPS_(maxFPS), mainExecutor_(mainExecutor), clock_(clock) {}

ScrcpyFrameSource::~ScrcpyFrameSource() {
  // An owner that forgot to stop must not leave the server, the forward or a thread behind.
  if (!stopped_) stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  // stop closed the sockets; their last completions post to the main executor, which must still
  // exist, so they run before the source is gone.
  if (socket_) {
    socket_->drain();
    socket_->drain();
  }
  // The server was asked to end by stop; one that ignores it is killed. Its exit handler posts
  // to the main executor, so the source waits until it has run.
  for (auto& server : retiredServers_) {
    auto giveUp = std::chrono::steady_clock::now() + 2s;
    while (server->isRunning() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(5ms);
    server->child->kill();  // nothing once it has exited
    giveUp = std::chrono::steady_clock::now() + 3s;
    while (!server->exitHandled && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  }
}

// --- fixed forms -----------------------------------------------------------------------------

std::optional<std::string> ScrcpyFrameSource::serverJarPath() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (const char* resources = std::getenv("QUARNEL_RESOURCES_DIR"); resources && *resources) {
    auto path = fs::path(resources) / serverResourceName;
    if (fs::is_regular_file(path, error)) return path.string();
  }
  // The development copy beside the platform sources, found from this file's own path.
  auto development = fs::path(__FILE__).parent_path().parent_path() / "Resources" / "ThirdParty" / serverResourceName;
  if (fs::is_regular_file(development, error)) return development.string();
  return std::nullopt;
}

std::string ScrcpyFrameSource::connectionId(std::uint32_t r) {
  const std::uint32_t id = (r + 1u) & 0x7FFFFFFFu;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

std::string ScrcpyFrameSource::makeConnectionId() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> draw(0, 0xFFFFFFFDu);  // 0 ≤ r < 2^32 − 2
  return connectionId(draw(generator));
}

std::optional<std::uint16_t> ScrcpyFrameSource::parseForwardedPort(const std::string& standardOutput) {
  const auto trimmed = base::trimmedWhitespace(standardOutput);
  if (trimmed.empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::vector<std::string> ScrcpyFrameSource::serverArguments(const std::string& serial, const std::string& scid,
                                                            int maxFPS) {
  return {"-s", serial, "shell", std::string("CLASSPATH=") + serverFileOnDevice, "app_process", "/",
          "com.genymobile.scrcpy.Server", "4.0", "scid=" + scid, "log_level=info", "video=true",
          "audio=false", "control=false", "cleanup=true", "raw_stream=true",
          "max_fps=" + std::to_string(maxFPS), "tunnel_forward=true"};
}

std::string ScrcpyFrameSource::transportStatusDescription() const {
  if (!serverProcess_) return helperStatusDescription("scrcpy-server=", false, 0, false, 0, nullptr);
  auto& child = *serverProcess_->child;
  const bool running = child.isRunning();
  const int status = running ? 0 : child.waitForExit();  // at once: the child has exited
  return helperStatusDescription("scrcpy-server=", true, child.pid(), running, status, stderrTail_.get());
}

// --- start -----------------------------------------------------------------------------------

void ScrcpyFrameSource::finish(std::exception_ptr error) {
  waitingGeneration_ = -1;
  if (!completion_) return;
  auto completion = std::move(completion_);
  completion_ = nullptr;
  completion(error);
}

void ScrcpyFrameSource::start(FrameHandler onFrame, FailureHandler onFailure, StartCompletion completion) {
  onFrame_ = std::move(onFrame);
  onFailure_ = std::move(onFailure);
  completion_ = std::move(completion);
  auto unavailable = [](const std::string& text) {
    return std::make_exception_ptr(DirectStreamError::transportUnavailable(text));
  };
  auto adb = ADBLocator::adbPath();
  if (!adb) return finish(unavailable("adb not found"));
  auto jar = serverJarPath();
  if (!jar) return finish(unavailable("scrcpy-server resource missing"));
  adbPath_ = *adb;
  jarPath_ = *jar;
  state_ = std::make_shared<StreamState>();

  std::weak_ptr<ScrcpyFrameSource> weak = weak_from_this();
  auto frames = std::make_shared<FrameHandler>(onFrame_);
  base::Executor& main = mainExecutor_;
  decoder_ = std::make_shared<H264StreamDecoder>(
      // A frame already on its way when the source stops is still delivered.
      [&main, frames](PixelBufferRef frame) { main.post([frames, frame] { (*frames)(frame); }); },
      [&main, weak](const std::string& text) {
        main.post([weak, text] {
          if (auto self = weak.lock()) self->reportTransportFailure(text);
        });
      });
  pushServer();
}

void ScrcpyFrameSource::runAdb(std::vector<std::string> arguments,
                               std::function<void(int, std::string, std::string)> then) {
  std::weak_ptr<ScrcpyFrameSource> weak = weak_from_this();
  base::Executor& main = mainExecutor_;
  workers_.emplace_back([&main, runner = &runner_, weak, adb = adbPath_, arguments = std::move(arguments), then = std::move(then)] {
    auto result = runner->runCommand(adb, arguments);
    if (!then) return;
    main.post([weak, then, result] {
      if (auto self = weak.lock()) then(result.exitCode, result.stdoutText, result.stderrText);
    });
  });
}

void ScrcpyFrameSource::pushServer() {
  runAdb({"-s", serial_, "push", jarPath_, serverFileOnDevice}, [this](int exitCode, std::string, std::string err) {
    if (stopped_) return finish(nullptr);
    if (exitCode != 0)
      return finish(std::make_exception_ptr(
          DirectStreamError::transportUnavailable("adb push scrcpy-server failed: " + err)));
    forwardTunnel();
  });
}

void ScrcpyFrameSource::forwardTunnel() {
  scid_ = makeConnectionId();
  runAdb({"-s", serial_, "forward", "tcp:0", "localabstract:scrcpy_" + scid_},
         [this](int exitCode, std::string out, std::string err) {
           auto port = exitCode == 0 ? parseForwardedPort(out) : std::nullopt;
           if (stopped_) {
             // The forward came up after stop had run: remove it, or it would outlive the source.
             if (port) runAdb({"-s", serial_, "forward", "--remove", "tcp:" + std::to_string(*port)}, nullptr);
             return finish(nullptr);
           }
           if (!port)
             return finish(std::make_exception_ptr(DirectStreamError::transportUnavailable("adb forward failed: " + err)));
           forwardedPort_ = *port;
           tunnelPort_ = *port;
           launchServer();
         });
}

void ScrcpyFrameSource::launchServer() {
  std::shared_ptr<PipeTailBuffer> tail;
  try {
    tail = std::make_shared<PipeTailBuffer>(kStderrCapacity);
  } catch (const std::exception&) {
    return finish(std::current_exception());
  }
  auto server = std::make_shared<ServerProcess>();
  server->tail = tail;
  std::weak_ptr<ScrcpyFrameSource> weak = weak_from_this();
  base::Executor& main = mainExecutor_;
  auto state = state_;
  // Installed before the launch, so an exit at once is never missed.
  server->onExit = [&main, weak, state, tail] {
    std::string text = "scrcpy-server exited";
    if (auto last = tail->tail(kExitTailCharacters); !last.empty()) text += ": " + last;
    {
      std::lock_guard guard(state->lock);
      if (!state->serverExit) state->serverExit = text;
    }
    main.post([weak, text] {
      if (auto self = weak.lock()) {
        if (self->streamEstablished_ && !self->stopped_) return self->reportTransportFailure(text);
        self->evaluateWait(self->waitingGeneration_);  // start reports it
      }
    });
  };

  ChildProcess::Options options;
  options.executable = adbPath_;
  options.arguments = serverArguments(serial_, scid_, maxFPS_);
  // Standard input is a pipe this side never writes, so adb's shell has nothing of ours to
  // forward to the device; standard output goes to the null device.
  options.pipeStdin = true;
  options.discardUnhandledOutput = true;
  options.stderrDescriptor = tail->writeDescriptor();
  options.onExit = [server](int) { server->exited(); };
  auto launched = ChildProcess::launch(std::move(options));
  if (!launched) {
    server->exitHandled = true;
    return finish(std::make_exception_ptr(Error("cannot launch " + adbPath_ + ": " + launched.error())));
  }
  server->child = std::move(*launched);
  // Our copy of the write end closes, so the child's exit ends the reading.
  tail->closeWriteEnd();
  serverProcess_ = server;
  stderrTail_ = tail;

  attemptCount_ = 0;
  if (stopped_) return finish(nullptr);
  std::optional<std::string> exitText;
  {
    std::lock_guard guard(state_->lock);
    exitText = state_->serverExit;
  }
  if (exitText) {
    stop();
    return finish(std::make_exception_ptr(DirectStreamError::transportUnavailable(*exitText)));
  }
  socket_ = &SocketContext::processWide();
  beginAttempt();
}

// --- connection attempts ---------------------------------------------------------------------

void ScrcpyFrameSource::beginAttempt() {
  {
    std::lock_guard guard(state_->lock);
    state_->probeClosed = false;
    state_->attempt = attemptGeneration_ + 1;  // the generation openConnection gives it
  }
  openConnection(tunnelPort_);
}

void ScrcpyFrameSource::openConnection(std::uint16_t port) {
  const int generation = ++attemptGeneration_;
  auto connection = std::make_shared<Connection>(socket_->io);
  attemptConnection_ = connection;
  std::weak_ptr<ScrcpyFrameSource> weak = weak_from_this();
  base::Executor& main = mainExecutor_;

  auto reader = std::make_shared<ReadContext>();
  reader->main = &mainExecutor_;
  reader->source = weak;
  reader->decoder = decoder_;
  reader->state = state_;
  reader->counter = payloadCounter_;
  reader->attempt = generation;
  reader->wake = [weak] {
    if (auto self = weak.lock()) self->evaluateWait(self->waitingGeneration_);
  };
  reader->fail = [weak](const std::string& text) {
    if (auto self = weak.lock()) self->reportTransportFailure(text);
  };

  // The connect's outcome resumes the attempt once: ready, cancelled or failed.
  auto onConnected = [this, connection, generation, reader](std::exception_ptr failure) {
    if (generation != attemptGeneration_) return;
    if (failure) return endAttempt();  // the attempt's own error is dropped
    if (stopped_) {
      connection->cancel(connection);
      return endAttempt();  // stopped during connect
    }
    connection_ = connection;
    connection->buffer.reset(new std::uint8_t[kReceiveSize]);
    asio::post(connection->strand, [connection, reader] { postRead(connection, reader); });
    attemptDeadline_ = clock_.now() + kFirstBytesWindow;
    waitingGeneration_ = generation;
    mainExecutor_.postAfter(kPollInterval, [weak = weak_from_this(), generation] {
      if (auto self = weak.lock()) self->awaitFirstBytes(generation);
    });
    evaluateWait(generation);
  };
  auto resume = [&main, weak, onConnected](std::exception_ptr failure) {
    main.post([weak, onConnected, failure] {
      if (auto self = weak.lock()) onConnected(failure);
    });
  };
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  asio::post(connection->strand, [connection, endpoint, resume] {
    connection->socket.async_connect(endpoint, [connection, resume](const boost::system::error_code& error) {
      if (!connection->claimResume()) return;
      if (!error) return resume(nullptr);
      boost::system::error_code ignored;
      connection->socket.close(ignored);
      const std::string text = error == asio::error::operation_aborted ? "connection cancelled" : error.message();
      resume(std::make_exception_ptr(DirectStreamError::transportUnavailable(text)));
    });
  });
  // A connect that neither completes nor fails within the first-bytes window ends the attempt.
  mainExecutor_.postAfter(kFirstBytesWindow, [weak, weakConnection = std::weak_ptr(connection), generation] {
    auto self = weak.lock();
    auto connection = weakConnection.lock();
    if (!self || !connection || generation != self->attemptGeneration_ || self->connection_ == connection) return;
    connection->cancel(connection);
  });
}

void ScrcpyFrameSource::awaitFirstBytes(int generation) {
  if (generation != waitingGeneration_) return;
  evaluateWait(generation);
  if (generation != waitingGeneration_) return;
  mainExecutor_.postAfter(kPollInterval, [weak = weak_from_this(), generation] {
    if (auto self = weak.lock()) self->awaitFirstBytes(generation);
  });
}

void ScrcpyFrameSource::evaluateWait(int generation) {
  if (generation < 0 || generation != waitingGeneration_) return;
  // A reason to leave the wait is looked at before the stop, so bytes that came in time still
  // count as the stream coming up.
  if (!state_->anyWakeReason() && clock_.now() < attemptDeadline_) {
    if (stopped_) finish(nullptr);
    return;
  }
  waitingGeneration_ = -1;
  bool sawBytes;
  {
    std::lock_guard guard(state_->lock);
    sawBytes = state_->sawBytes;
  }
  if (sawBytes) {
    streamEstablished_ = true;
    return finish(nullptr);
  }
  cancelConnection();
  endAttempt();
}

void ScrcpyFrameSource::endAttempt() {
  const int generation = ++attemptGeneration_;  // late outcomes of this attempt are ignored
  mainExecutor_.postAfter(kPauseAfterFailedAttempt, [weak = weak_from_this(), generation] {
    auto self = weak.lock();
    if (!self || generation != self->attemptGeneration_ || !self->completion_) return;
    std::optional<std::string> exitText;
    {
      std::lock_guard guard(self->state_->lock);
      exitText = self->state_->serverExit;
    }
    // The last attempt ends start with the port text even when a stop came meanwhile: the
    // attempts are used up either way, and the text says so.
    if (self->attemptCount_ + 1 >= maxAttempts) {
      std::string text = "scrcpy tunnel produced no stream on port " + std::to_string(self->tunnelPort_);
      if (exitText) text += " (" + *exitText + ")";
      self->stop();
      return self->finish(std::make_exception_ptr(DirectStreamError::transportUnavailable(text)));
    }
    ++self->attemptCount_;
    if (self->stopped_) return self->finish(nullptr);
    if (exitText) {
      self->stop();
      return self->finish(std::make_exception_ptr(DirectStreamError::transportUnavailable(*exitText)));
    }
    self->beginAttempt();
  });
}

// --- after the stream is up ------------------------------------------------------------------

void ScrcpyFrameSource::reportTransportFailure(const std::string& text) {
  if (stopped_) return;
  stop();
  if (onFailure_) onFailure_(text);
}

void ScrcpyFrameSource::cancelConnection() {
  if (connection_) connection_->cancel(connection_);
  if (attemptConnection_) attemptConnection_->cancel(attemptConnection_);
  connection_.reset();
  attemptConnection_.reset();
}

void ScrcpyFrameSource::stop() {
  if (stopped_) return;
  stopped_ = true;
  cancelConnection();
  if (stderrTail_) stderrTail_->stopReading();
  stderrTail_.reset();
  if (serverProcess_) {
    {
      std::lock_guard guard(serverProcess_->mutex);
      serverProcess_->onExit = nullptr;
    }
    serverProcess_->child->terminate();
    retiredServers_.push_back(std::move(serverProcess_));
    serverProcess_.reset();
  }
  if (forwardedPort_ && ADBLocator::adbPath()) {
    if (adbPath_.empty()) adbPath_ = *ADBLocator::adbPath();
    runAdb({"-s", serial_, "forward", "--remove", "tcp:" + std::to_string(*forwardedPort_)}, nullptr);
  }
  forwardedPort_.reset();
  if (decoder_) decoder_->invalidate();
  decoder_.reset();
  // A start still waiting returns without error at its next check.
  if (completion_ && waitingGeneration_ >= 0) {
    mainExecutor_.post([weak = weak_from_this(), generation = waitingGeneration_] {
      if (auto self = weak.lock()) self->evaluateWait(generation);
    });
  }
}

}  // namespace quarnel::platform::direct_stream
