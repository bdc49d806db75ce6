// The frame source of an Android emulator or device: the stream server is copied to the
// device and started there through adb, its socket is reached through an adb port forward, and
// the bare H.264 stream it sends is decoded into frames.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/direct_stream/device_frame_source.hpp"
#include "app/platform/direct_stream/h264_stream_decoder.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::platform {
class ProcessRunner;
}  // namespace quarnel::platform

namespace quarnel::platform::direct_stream {

class PipeTailBuffer;

/// `start` pushes the server, forwards a free local port to the server's socket, launches the
/// server through `adb shell` and then connects to the forwarded port until video bytes arrive
/// (at most 25 attempts, each waiting up to 2 s for the first bytes, 300 ms apart). It completes
/// only once bytes have arrived, so the tunnel counts as up only when video flows. After that,
/// the server's exit, the socket's end or failure and the decoder's failure reach `onFailure`
/// once.
///
/// Main-executor confined: `start`, `stop`, the completion and both callbacks run on
/// `mainExecutor`; waits are timers there and deadlines are read from `clock`. The one-shot adb
/// commands run through the process runner on worker threads of the source; the adb process
/// that runs the server is a `ChildProcess` (standard output dropped, standard error into the
/// tail buffer); the socket lives on an Asio thread of its own (each attempt on a strand of its
/// own). A connection attempt that neither connects nor fails nor closes is ended by the same
/// first-bytes deadline, and `stop` closes it too.
///
/// A stop while `start` waits ends it without error at its next check, except after the 25th
/// attempt, which still fails with the port text.
class ScrcpyFrameSource final : public DeviceFrameSource,
                                public std::enable_shared_from_this<ScrcpyFrameSource> {
 public:
  static constexpr const char* serverFileOnDevice = "/data/local/tmp/quarnel-scrcpy-server.jar";
  static constexpr const char* serverResourceName = "scrcpy-server-v4.0";
  static constexpr int maxAttempts = 25;

  /// `runner` runs the one-shot adb commands and must outlive the source.
  static std::shared_ptr<ScrcpyFrameSource> make(const ProcessRunner& runner, std::string serial, int maxFPS,
                                                 base::Executor& mainExecutor, const base::Clock& clock);
  ~ScrcpyFrameSource() override;
  ScrcpyFrameSource(const ScrcpyFrameSource&) = delete;
  ScrcpyFrameSource& operator=(const ScrcpyFrameSource&) = delete;

  void start(FrameHandler onFrame, FailureHandler onFailure, StartCompletion completion) override;
  void stop() override;
  std::int64_t receivedPayloadCount() const override { return payloadCounter_->count(); }
  bool isSimulatorSource() const override { return false; }
  std::string transportStatusDescription() const override;

  const std::string& serial() const { return serial_; }
  int maxFPS() const { return maxFPS_; }
  std::optional<std::uint16_t> forwardedPort() const { return forwardedPort_; }
  bool streamEstablished() const { return streamEstablished_; }

  /// The server file: "scrcpy-server-v4.0" in the application's resources folder
  /// ($QUARNEL_RESOURCES_DIR), else the development copy under the source tree's
  /// app/platform/Resources/ThirdParty/, each only when the file exists.
  static std::optional<std::string> serverJarPath();
  /// The connection id for a draw `r` with 0 ≤ r < 2^32 − 2: r + 1 with bit 31 cleared, as
  /// eight lower-case hexadecimal digits.
  static std::string connectionId(std::uint32_t r);
  /// A connection id from a uniform draw.
  static std::string makeConnectionId();
  /// The port `adb forward tcp:0 …` printed: the output trimmed, a decimal number 0–65535.
  static std::optional<std::uint16_t> parseForwardedPort(const std::string& standardOutput);
  /// The 17 arguments that start the server through adb.
  static std::vector<std::string> serverArguments(const std::string& serial, const std::string& scid, int maxFPS);

  struct StreamState;
  struct Connection;
  struct SocketContext;
  struct ServerProcess;

 private:
  ScrcpyFrameSource(const ProcessRunner& runner, std::string serial, int maxFPS, base::Executor& mainExecutor,
                    const base::Clock& clock);

  void runAdb(std::vector<std::string> arguments, std::function<void(int, std::string, std::string)> then);
  void pushServer();
  void forwardTunnel();
  void launchServer();
  void beginAttempt();
  void openConnection(std::uint16_t port);
  void awaitFirstBytes(int attemptGeneration);
  void endAttempt();
  void reportTransportFailure(const std::string& text);
  void handleServerExit();
  void cancelConnection();
  void evaluateWait(int attemptGeneration);
  void finish(std::exception_ptr error);

  const ProcessRunner& runner_;
  std::string serial_;
  int maxFPS_;
  base::Executor& mainExecutor_;
  const base::Clock& clock_;
  std::shared_ptr<ServerProcess> serverProcess_;
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<H264StreamDecoder> decoder_;
  std::optional<std::uint16_t> forwardedPort_;
  std::shared_ptr<PipeTailBuffer> stderrTail_;
  bool stopped_ = false;
  bool streamEstablished_ = false;
  std::shared_ptr<TransportPayloadCounter> payloadCounter_ = std::make_shared<TransportPayloadCounter>();
  std::shared_ptr<StreamState> state_;

  FrameHandler onFrame_;
  FailureHandler onFailure_;
  StartCompletion completion_;
  std::string adbPath_;
  std::string jarPath_;
  std::string scid_;
  std::uint16_t tunnelPort_ = 0;  // the forwarded port, kept for the failure text after stop
  int attemptCount_ = 0;
  int attemptGeneration_ = 0;
  base::Date attemptDeadline_{};
  int waitingGeneration_ = -1;
  std::shared_ptr<Connection> attemptConnection_;
  SocketContext* socket_ = nullptr;
  std::vector<std::shared_ptr<ServerProcess>> retiredServers_;
  std::vector<std::thread> workers_;
};

}  // namespace quarnel::platform::direct_stream
