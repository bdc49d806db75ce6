// The live frame source of an iOS simulator: it starts `idb_companion` for the simulator,
// opens the companion's gRPC video stream over a Unix-domain socket and decodes the H.264 it
// receives. The gRPC client stays inside the .cpp file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/direct_stream/device_frame_source.hpp"
#include "app/platform/direct_stream/h264_stream_decoder.hpp"
#include "app/platform/direct_stream/idb_video_stream_wire.hpp"
#include "base/executor.hpp"

namespace quarnel::platform::direct_stream {

class IdbVideoCall;
class PipeTailBuffer;

/// The `DeviceFrameSource` of one simulator, given by its UDID.
///
/// `start` locates the companion, deletes a stale socket file, kills stale companions of the
/// simulator (`pkill -9 -f "idb_companion --udid <udid>"`, pkill's path overridable through
/// $QUARNEL_PKILL_PATH), launches the companion directly
/// (not through a shell or `/usr/bin/env`) with its fixed command line, waits up to about
/// 10 s for its socket (checks 100 ms apart on the main executor's timers), then opens the
/// bidirectional call "/idb.CompanionService/video_stream" and sends the start request.
/// Every response's H.264 bytes go to an `H264StreamDecoder`; frames and the one transport
/// failure (stream end, companion exit, decoder failure) reach the owner on the main executor.
///
/// Main-executor confined apart from the gRPC event-loop thread (which only counts payloads and
/// feeds the decoder) and the companion's exit watcher (which only reads the standard-error
/// tail and posts). Own it through `std::shared_ptr`: the watchers hold it weakly.
///
/// The start has no cancellation of its own: an owner that gives up calls `stop`, and the
/// pending start then completes without error and without a call.
class IdbFrameSource final : public DeviceFrameSource,
                             public std::enable_shared_from_this<IdbFrameSource> {
 public:
  struct Dependencies {
    base::Executor& mainExecutor;
    /// The application bundle folder holding "Contents/Helpers/idb-companion/…"; absent: the
    /// folder two levels above the running program's folder, the bundle's place on disk.
    std::optional<std::filesystem::path> bundleDirectory;
  };

  IdbFrameSource(std::string udid, std::uint64_t fps, Dependencies dependencies,
                 IdbVideoStreamWire::Format wireFormat = IdbVideoStreamWire::Format::h264);
  ~IdbFrameSource() override;
  IdbFrameSource(const IdbFrameSource&) = delete;
  IdbFrameSource& operator=(const IdbFrameSource&) = delete;

  void start(FrameHandler onFrame, FailureHandler onFailure, StartCompletion completion) override;
  void stop() override;
  std::int64_t receivedPayloadCount() const override;
  bool isSimulatorSource() const override { return true; }
  std::string transportStatusDescription() const override;

  /// The companion executable to use: the first executable regular file among
  /// `companionCandidates`, else nothing.
  std::optional<std::string> locateCompanion() const;
  /// In order: $QUARNEL_IDB_COMPANION_PATH (when set and not empty), the bundle's
  /// "Contents/Helpers/idb-companion/bin/idb_companion", "/opt/homebrew/bin/idb_companion",
  /// "/usr/local/bin/idb_companion".
  std::vector<std::string> companionCandidates() const;

  /// The user's temporary folder (ending in a slash), "quarnel-idb-", the UDID and ".sock".
  std::string socketPath() const;
  /// 10900 + (agent port − 8200) = the simulator's device-agent port + 2700.
  std::uint16_t debugPort() const;

  const std::string& udid() const { return udid_; }
  std::uint64_t fps() const { return fps_; }
  IdbVideoStreamWire::Format wireFormat() const { return wireFormat_; }

  struct Companion;
  struct MainGate;

 private:
  void killStaleCompanions(std::function<void()> then);
  void launchAndConnect();
  void spawnCompanion();
  void waitForSocket(int sleeps);
  void openVideoStream();
  void finishStart(std::exception_ptr error);
  void handleStreamEnd(const std::string& text);
  void handleCompanionExit(const std::string& text);
  void failFromTransport(const std::string& text);

  std::string udid_;
  std::uint64_t fps_;
  IdbVideoStreamWire::Format wireFormat_;
  Dependencies deps_;
  FrameHandler onFrame_;
  FailureHandler onFailure_;
  StartCompletion completion_;
  std::string companionPath_;
  std::shared_ptr<Companion> companionProcess_;
  std::shared_ptr<IdbVideoCall> call_;  // the event-loop thread, the connection and the call
  // What `stop` released but whose thread may still be finishing; joined at the source's end.
  std::vector<std::shared_ptr<IdbVideoCall>> retiredCalls_;
  std::shared_ptr<H264StreamDecoder> decoder_;
  std::shared_ptr<PipeTailBuffer> stderrTail_;
  bool stopped_ = false;
  std::shared_ptr<MainGate> mainGate_;  // the watchers' way to the main executor
  std::shared_ptr<TransportPayloadCounter> payloadCounter_;
};

/// The standard gRPC status code as the stream-end text writes it: its name in lower-case
/// words, a space and the number in parentheses ("unavailable (14)"); other codes as the bare
/// number.
std::string grpcStatusCodeText(int code);

}  // namespace quarnel::platform::direct_stream
