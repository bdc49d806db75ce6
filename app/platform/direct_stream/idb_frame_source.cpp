#include "app/platform/direct_stream/idb_frame_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "app/platform/child_process.hpp"
#include "app/platform/direct_stream/idb_video_call.hpp"
#include "app/platform/direct_stream/pipe_tail_buffer.hpp"
#include "app/platform/log_category.hpp"
#include "app/platform/tool_paths.hpp"

#include "base/data_roots.hpp"

namespace quarnel::platform::direct_stream {

namespace {

using namespace std::chrono_literals;

constexpr int kSocketWaitLimit = 100;  // sleeps of 100 ms: about 10 s
constexpr std::size_t kStderrCapacity = 4096;
constexpr std::size_t kExitTailCharacters = 400;

void trace(DiagnosticLevel level, const std::string& message) {
  diagnose(level, LogCategory::DirectStream, "[IdbFrameSource] " + message);
}

bool isExecutableFile(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return (info.st_mode & 0111) != 0 && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path runningBundleDirectory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().parent_path().parent_path();
}

/// The device agent's port of a target: 8200 + (djb2 of the id's UTF-8 bytes, 64-bit wrap) mod
/// 300. The companion's debug port sits 2700 above it, so both stay apart for every simulator.
/// Repeated here because the device agent's library builds on this one; a test keeps the two
/// equal.
std::uint16_t agentPort(const std::string& targetId) {
  std::uint64_t hash = 5381;
  for (unsigned char byte : targetId) hash = hash * 33 + byte;
  return static_cast<std::uint16_t>(8200 + hash % 300);
}

}  // namespace

std::string grpcStatusCodeText(int code) {
  static constexpr std::array<const char*, 17> names{
      "ok",        "cancelled",          "unknown",      "invalid argument", "deadline exceeded", "not found",
      "already exists", "permission denied", "resource exhausted", "failed precondition", "aborted",
      "out of range",   "unimplemented",     "internal error",     "unavailable",         "data loss",
      "unauthenticated"};
  if (code < 0 || code >= static_cast<int>(names.size())) return std::to_string(code);
  return std::string(names[static_cast<std::size_t>(code)]) + " (" + std::to_string(code) + ")";
}

// ---------------------------------------------------------------------------------------------
// What the process watchers (threads that may outlive the source) share with it.

/// Lets a watcher post to the main executor only while the source lives: the source closes it
/// when it goes, so nothing is posted to an executor that may be gone with it.
struct IdbFrameSource::MainGate {
  std::mutex mutex;
  base::Executor* main;

  void post(base::Executor::Task work) {
    std::lock_guard lock(mutex);
    if (main) main->post(std::move(work));
  }
  void close() {
    std::lock_guard lock(mutex);
    main = nullptr;
  }
};

/// The running companion and its exit report.
struct IdbFrameSource::Companion {
  struct Exit {
    std::mutex mutex;
    std::function<void()> terminationHandler;  // removed by `removeTerminationHandler`

    /// On the child's exit watcher. The child's last words may still sit in the pipe when its
    /// exit is seen, and the exit text must carry them, so the tail is drained first (for at
    /// most half a second).
    void report(const PipeTailBuffer& tail) {
      {
        std::lock_guard lock(mutex);
        if (!terminationHandler) return;  // stopped: nobody wants the exit text
      }
      tail.awaitDrained(500ms);
      std::lock_guard lock(mutex);
      // Called under the lock: once `removeTerminationHandler` has returned, no exit report
      // can follow.
      if (terminationHandler) terminationHandler();
    }
  };

  std::shared_ptr<ChildProcess> process;
  std::shared_ptr<Exit> exit = std::make_shared<Exit>();

  void removeTerminationHandler() {
    std::lock_guard lock(exit->mutex);
    exit->terminationHandler = nullptr;
  }
};

// ---------------------------------------------------------------------------------------------

IdbFrameSource::IdbFrameSource(std::string udid, std::uint64_t fps, Dependencies dependencies,
                               IdbVideoStreamWire::Format wireFormat)
    : udid_(std::move(udid)),
      fps_(fps),
      wireFormat_(wireFormat),
      deps_(std::move(dependencies)),
      mainGate_(std::make_shared<MainGate>()),
      payloadCounter_(std::make_shared<TransportPayloadCounter>()) {
  mainGate_->main = &deps_.mainExecutor;
}

IdbFrameSource::~IdbFrameSource() {
  stop();
  mainGate_->close();
}

std::vector<std::string> IdbFrameSource::companionCandidates() const {
  std::vector<std::string> candidates;
  if (const char* path = std::getenv("QUARNEL_IDB_COMPANION_PATH"); path && *path) candidates.emplace_back(path);
  const auto bundle = deps_.bundleDirectory ? *deps_.bundleDirectory : runningBundleDirectory();
  candidates.push_back((bundle / "Contents/Helpers/idb-companion/bin/idb_companion").string());
  candidates.emplace_back("/opt/homebrew/bin/idb_companion");
  candidates.emplace_back("/usr/local/bin/idb_companion");
  return candidates;
}

std::optional<std::string> IdbFrameSource::locateCompanion() const {
  for (const auto& candidate : companionCandidates()) {
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string IdbFrameSource::socketPath() const {
  std::string folder = base::userTemporaryDirectory().string();
  if (folder.back() != '/') folder += '/';
  return folder + "quarnel-idb-" + udid_ + ".sock";
}

std::uint16_t IdbFrameSource::debugPort() const {
  return static_cast<std::uint16_t>(10900 + (agentPort(udid_) - 8200));
}

std::int64_t IdbFrameSource::receivedPayloadCount() const { return payloadCounter_->count(); }

std::string IdbFrameSource::transportStatusDescription() const {
  if (!companionProcess_) return helperStatusDescription("companion=", false, 0, false, 0, nullptr);
  auto& process = *companionProcess_->process;
  const bool running = process.isRunning();
  const int status = running ? 0 : process.waitForExit();  // exited: returns at once
  return helperStatusDescription("companion=", true, process.pid(), running, status, stderrTail_.get());
}

void IdbFrameSource::start(FrameHandler onFrame, FailureHandler onFailure, StartCompletion completion) {
  onFrame_ = std::move(onFrame);
  onFailure_ = std::move(onFailure);
  completion_ = std::move(completion);

  const auto companion = locateCompanion();
  if (!companion) {
    finishStart(std::make_exception_ptr(DirectStreamError::transportUnavailable(
        "idb_companion not found (bundle Helpers or `brew install facebook/fb/idb-companion`)")));
    return;
  }
  companionPath_ = *companion;
  std::error_code ignored;
  std::filesystem::remove(socketPath(), ignored);
  killStaleCompanions([this] { launchAndConnect(); });
}

void IdbFrameSource::killStaleCompanions(std::function<void()> then) {
  ChildProcess::Options options;
  options.executable = pkillPath();
  options.arguments = {"-9", "-f", "idb_companion --udid " + udid_};
  options.discardUnhandledOutput = true;
  options.onExit = [gate = mainGate_, weak = weak_from_this(), then](int) {
    gate->post([weak, then] {
      // Held for the call: its completion may be where the owner lets the source go.
      if (auto self = weak.lock()) then();
    });
  };
  if (!ChildProcess::launch(std::move(options))) then();  // no pkill: go on at once
}

void IdbFrameSource::launchAndConnect() {
  // A stop while pkill ran must not leave a companion running behind it.
  if (stopped_) {
    finishStart(nullptr);
    return;
  }
  std::weak_ptr<IdbFrameSource> weak = weak_from_this();
  decoder_ = std::make_shared<H264StreamDecoder>(
      [gate = mainGate_, onFrame = onFrame_](PixelBufferRef frame) {
        gate->post([onFrame, frame = std::move(frame)] {
          if (onFrame) onFrame(frame);
        });
      },
      [gate = mainGate_, weak](const std::string& text) {
        gate->post([weak, text] {
          if (auto self = weak.lock()) self->failFromTransport(text);
        });
      });
  try {
    spawnCompanion();
  } catch (...) {
    finishStart(std::current_exception());
    return;
  }
  if (std::filesystem::exists(socketPath())) {
    openVideoStream();
    return;
  }
  waitForSocket(1);
}

void IdbFrameSource::spawnCompanion() {
  stderrTail_ = std::make_shared<PipeTailBuffer>(kStderrCapacity);
  auto companion = std::make_shared<Companion>();
  // The termination handler is in place before the launch.
  companion->exit->terminationHandler = [gate = mainGate_, weak = weak_from_this(), tail = stderrTail_] {
    const auto lastWords = tail->tail(kExitTailCharacters);
    std::string text = "idb_companion exited";
    if (!lastWords.empty()) text += ": \u2026" + lastWords;
    gate->post([weak, text] {
      if (auto self = weak.lock()) self->handleCompanionExit(text);
    });
  };
  ChildProcess::Options options;
  options.executable = companionPath_;
  options.arguments = {"--udid", udid_, "--grpc-domain-sock", socketPath(), "--debug-port", std::to_string(debugPort()),
                       "--only", "simulator", "--log-level", "info"};
  options.stderrDescriptor = stderrTail_->writeDescriptor();
  options.discardUnhandledOutput = true;
  options.onExit = [exit = companion->exit, tail = stderrTail_](int) { exit->report(*tail); };
  auto launched = ChildProcess::launch(std::move(options));
  if (!launched) {
    companion->removeTerminationHandler();
    throw Error("idb_companion could not be launched: " + launched.error());
  }
  companion->process = std::move(*launched);
  // Our copy of the write end closes, so the child's exit ends the reading.
  stderrTail_->closeWriteEnd();
  companionProcess_ = std::move(companion);
  trace(DiagnosticLevel::information,
        "Started idb_companion pid " + std::to_string(companionProcess_->process->pid()) + " for " + udid_);
}

void IdbFrameSource::waitForSocket(int sleeps) {
  deps_.mainExecutor.postAfter(100ms, [weak = weak_from_this(), sleeps] {
    auto self = weak.lock();
    if (!self) return;
    if (self->stopped_) {
      self->finishStart(nullptr);
      return;
    }
    if (sleeps == kSocketWaitLimit) {
      self->stop();
      self->finishStart(std::make_exception_ptr(
          DirectStreamError::transportUnavailable("idb_companion socket never appeared for " + self->udid_)));
      return;
    }
    if (std::filesystem::exists(self->socketPath())) {
      self->openVideoStream();
      return;
    }
    self->waitForSocket(sleeps + 1);
  });
}

void IdbFrameSource::openVideoStream() {
  std::weak_ptr<H264StreamDecoder> weakDecoder = decoder_;
  IdbVideoCall::Handlers handlers;
  handlers.onPayload = [weakDecoder, counter = payloadCounter_](std::span<const std::uint8_t> data) {
    auto extracted = IdbVideoStreamWire::extractFrameBytes(data);
    if (!extracted.frameBytes) return;  // a text-only response is not a video payload
    counter->increment();
    if (auto decoder = weakDecoder.lock()) decoder->feed(*extracted.frameBytes);
  };
  // The C++ client reports every outcome of the call, a refused connection included, as its
  // final status, so the stream's end is always a "video_stream ended (…)".
  handlers.onEnd = [gate = mainGate_, weak = weak_from_this()](int code) {
    gate->post([weak, text = "video_stream ended (" + grpcStatusCodeText(code) + ")"] {
      if (auto self = weak.lock()) self->handleStreamEnd(text);
    });
  };
  std::string error;
  auto call = openIdbVideoCall(socketPath(), std::move(handlers), error);
  if (!call) {
    stop();
    finishStart(std::make_exception_ptr(DirectStreamError::transportUnavailable(error)));
    return;
  }
  call->send(IdbVideoStreamWire::encodeStart(fps_, wireFormat_, 0.0, 10000000.0));
  call_ = std::move(call);
  trace(DiagnosticLevel::information, "Video stream open for " + udid_);
  finishStart(nullptr);
}

void IdbFrameSource::finishStart(std::exception_ptr error) {
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(error);
}

void IdbFrameSource::handleStreamEnd(const std::string& text) { failFromTransport(text); }

void IdbFrameSource::handleCompanionExit(const std::string& text) { failFromTransport(text); }

void IdbFrameSource::failFromTransport(const std::string& text) {
  if (stopped_) return;
  trace(DiagnosticLevel::warning, text + " for " + udid_);
  stop();
  if (onFailure_) onFailure_(text);
}

void IdbFrameSource::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (call_) {
    call_->send(IdbVideoStreamWire::encodeStop());
    call_->send(std::nullopt);
    call_->shutDown();
    // The loop thread ends once the cancelled call's operations are back; it is joined when
    // the call object goes, which is here or, if the loop still runs, at the source's end.
    retiredCalls_.push_back(std::move(call_));
  }
  if (companionProcess_) {
    companionProcess_->removeTerminationHandler();
    companionProcess_->process->kill();  // SIGKILL, never once the child was reaped
    companionProcess_.reset();
  }
  if (stderrTail_) {
    stderrTail_->stopReading();
    stderrTail_.reset();
  }
  if (decoder_) {
    decoder_->invalidate();
    decoder_.reset();
  }
}

}  // namespace quarnel::platform::direct_stream
