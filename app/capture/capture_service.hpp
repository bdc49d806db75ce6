// The one recorder of test runs: a JPEG before and after each step and on failure, the touches
// made on them, a continuous MP4 of the device screen with touch markers drawn in, and at the
// end of the run "session.json" in the session folder. A test that runs another test gets a
// nested session stacked on the outer one that shares its video.
//
// Confined to the main executor: every operation, the continuous frame loop, the disk checks
// and the retention pass run there, so nothing here takes a lock. Only the encoders write on
// queues of their own. The loops are delayed tasks on the executor whose ticks are public, and
// every time comes from the injected clock, so tests drive minutes of recording at once.
// Closing a video waits for its encoder to flush on the main thread; at the fixed bit rate and
// with no frames held back by the encoder that is at most the last picture once more (held
// until the close) and one muxer trailer. Frames carry the clock's time, so the video's
// timeline is the session's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/capture/capture_records.hpp"
#include "app/capture/free_disk_space.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::vision {
struct Image;
}

namespace quarnel::capture {

class StreamingVideoEncoder;

// What a frame says about its step: the engine passes the first 100 characters of the prompt.
struct CaptureStepInfo {
  std::int64_t index = 0;
  std::string title;
  std::string description;
};

using CaptureImage = std::shared_ptr<const vision::Image>;
using ScreenshotFunction = std::function<CaptureImage()>;

class CaptureServiceProtocol {
 public:
  virtual ~CaptureServiceProtocol() = default;
  virtual CaptureConfiguration& configuration() = 0;
  virtual bool isEnabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual std::optional<CaptureSession> startSession(const base::Uuid& testId, const std::string& testName,
                                                     const std::filesystem::path& project) = 0;
  virtual std::optional<CaptureSession> finishSession(CaptureSessionStatus status) = 0;
  virtual std::optional<CaptureSession> beginStackedSession(const base::Uuid& testId, const std::string& testName,
                                                            const std::filesystem::path& project) = 0;
  virtual std::optional<CaptureSession> endStackedSession(CaptureSessionStatus status) = 0;
  virtual void captureFrame(const CaptureStepInfo& step, CapturedFrameStatus status,
                            const ScreenshotFunction& screenshot) = 0;
  virtual void addTapIndicator(double x, double y) = 0;
  virtual void attachTouchToLastFrame(const CapturedTouch& touch) = 0;
  virtual const std::optional<CaptureSession>& currentSession() const = 0;
};

// Records nothing: no folder, file, video or session.
class NullCaptureService final : public CaptureServiceProtocol {
 public:
  CaptureConfiguration& configuration() override { return configuration_; }
  bool isEnabled() const override { return isEnabled_; }
  void setEnabled(bool enabled) override { isEnabled_ = enabled; }
  std::optional<CaptureSession> startSession(const base::Uuid&, const std::string&, const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<CaptureSession> finishSession(CaptureSessionStatus) override { return std::nullopt; }
  std::optional<CaptureSession> beginStackedSession(const base::Uuid&, const std::string&,
                                                    const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<CaptureSession> endStackedSession(CaptureSessionStatus) override { return std::nullopt; }
  void captureFrame(const CaptureStepInfo&, CapturedFrameStatus, const ScreenshotFunction&) override {}
  void addTapIndicator(double, double) override {}
  void attachTouchToLastFrame(const CapturedTouch&) override {}
  const std::optional<CaptureSession>& currentSession() const override { return none_; }

 private:
  CaptureConfiguration configuration_;
  bool isEnabled_ = false;
  std::optional<CaptureSession> none_;
};

class CaptureService final : public CaptureServiceProtocol {
 public:
  static constexpr double kDiskCheckInterval = 5.0;
  static constexpr std::int64_t kLowDiskThreshold = 4'000'000'000;     // below it shedding starts
  static constexpr std::int64_t kDiskRecoveredThreshold = 5'000'000'000;  // from it shedding ends
  static constexpr double kDiskRecoveryPollSeconds = 30;
  static constexpr double kGapFrameQuality = 0.7;
  static constexpr std::size_t kMaxGapFrames = 40;
  static constexpr double kMaxGapHoldSeconds = 5;
  static constexpr std::size_t kMaxVideoSegments = 6;

  using EncoderMaker = std::function<std::shared_ptr<StreamingVideoEncoder>(const std::filesystem::path&, int fps)>;

  struct Dependencies {
    std::shared_ptr<base::Executor> mainExecutor;  // required
    base::Clock* clock = nullptr;                  // required
    FreeDiskBytesProvider freeDiskBytesProvider;   // default: freeDiskBytes()
    EncoderMaker makeEncoder;                      // default: an encoder with a queue of its own
    std::function<base::Uuid()> makeId;            // none because the program's ids are the random default
  };

  explicit CaptureService(Dependencies dependencies);
  ~CaptureService() override;
  CaptureService(const CaptureService&) = delete;
  CaptureService& operator=(const CaptureService&) = delete;

  CaptureConfiguration& configuration() override { return configuration_; }
  bool isEnabled() const override { return isEnabled_; }
  void setEnabled(bool enabled) override { isEnabled_ = enabled; }

  std::optional<CaptureSession> startSession(const base::Uuid& testId, const std::string& testName,
                                             const std::filesystem::path& project) override;
  void captureFrame(const CaptureStepInfo& step, CapturedFrameStatus status,
                    const ScreenshotFunction& screenshot) override;
  std::optional<CaptureSession> finishSession(CaptureSessionStatus status) override;
  std::optional<CaptureSession> beginStackedSession(const base::Uuid& testId, const std::string& testName,
                                                    const std::filesystem::path& project) override;
  std::optional<CaptureSession> endStackedSession(CaptureSessionStatus status) override;

  void addTapIndicator(double x, double y) override;
  void addDragIndicator(double fromX, double fromY, double toX, double toY);
  void addScrollIndicator(ScrollIndicatorDirection direction, const base::NormalizedRect& rect);
  void attachTouchToLastFrame(const CapturedTouch& touch) override;

  // "session.json" under "session.json.lock" (5 s), replaced atomically. A failed write (a
  // full disk) is logged and tried again every disk check until it succeeds, so the record of
  // a run is not lost to a moment without space.
  void writeSessionFile(const CaptureSession& session, const std::filesystem::path& folder);
  std::size_t unwrittenSessionFiles() const { return unwrittenSessions_.size(); }
  void retryUnwrittenSessionFiles();

  // Continuous video and shedding.
  void startContinuousCapture();
  void continuousTick();  // one iteration of the frame loop
  void appendContinuousFrame();
  void checkDiskSpace();
  void recheckDiskSpace();
  void beginLowDiskShed();
  void startDiskRecoveryPoll();
  void diskRecoveryTick();  // one iteration of the recovery poll
  void beginStreamFamineShed();
  void endStreamFamineShed();
  void bufferFamineGapFrame(const vision::Image& image);

  // The loop's sleep: 1 ÷ videoFPS in whole milliseconds.
  std::chrono::milliseconds frameInterval() const;

  base::Observable<bool> lowDiskShedActive{false};
  base::Observable<bool> streamFamineShedActive{false};
  ScreenshotFunction screenshotProvider;
  FreeDiskBytesProvider freeDiskBytesProvider;

  const std::optional<CaptureSession>& currentSession() const override { return currentSession_; }
  const std::optional<std::filesystem::path>& sessionDirectory() const { return sessionDirectory_; }
  int frameCounter() const { return frameCounter_; }
  const std::vector<TouchIndicator>& activeIndicators() const { return activeIndicators_; }
  const std::vector<std::string>& suiteVideoSegments() const { return suiteVideoSegments_; }
  std::size_t bufferedGapFrames() const { return famineGapFrames_.size(); }
  bool isContinuousCaptureRunning() const { return continuousGeneration_ != 0; }
  bool isDiskRecoveryPollRunning() const { return recoveryGeneration_ != 0; }
  const StreamingVideoEncoder* streamingEncoder() const { return streamingEncoder_.get(); }

 private:
  struct StackedSession {
    CaptureSession session;
    std::filesystem::path directory;
    std::shared_ptr<StreamingVideoEncoder> encoder;
    int frameCounter = 0;
  };

  std::optional<std::pair<CaptureSession, std::filesystem::path>> openSession(const base::Uuid& testId,
                                                                              const std::string& testName,
                                                                              const std::filesystem::path& project);
  std::optional<double> videoTime() const;
  void dropActiveEncoders();
  void markAllSessions(bool lowDisk, std::optional<double> seconds);
  void startRetention(const base::Uuid& testId, const std::filesystem::path& project, bool countOnly);
  void scheduleContinuous(std::uint64_t generation, std::chrono::milliseconds delay);
  void scheduleRecovery(std::uint64_t generation);
  std::shared_ptr<StreamingVideoEncoder> makeEncoder(const std::filesystem::path& file);
  void writeFamineGapFrames(StreamingVideoEncoder& encoder);
  std::optional<std::filesystem::path> outermostFolder() const;

  std::shared_ptr<base::Executor> main_;
  base::Clock& clock_;
  EncoderMaker encoderMaker_;
  std::function<base::Uuid()> makeId_;
  base::Lifetime lifetime_;  // the loops hold the service weakly

  CaptureConfiguration configuration_;
  bool isEnabled_ = true;
  std::optional<base::Date> lastDiskCheckAt_;  // none: the distant past
  std::optional<CaptureSession> currentSession_;
  std::optional<std::filesystem::path> sessionDirectory_;
  std::optional<std::filesystem::path> projectDirectory_;
  std::map<std::filesystem::path, std::string> unwrittenSessions_;  // folder, encoded record
  bool sessionRetryArmed_ = false;
  int frameCounter_ = 0;
  std::shared_ptr<StreamingVideoEncoder> streamingEncoder_;
  std::vector<std::shared_ptr<StreamingVideoEncoder>> activeEncoders_;
  // Every encoder of the outermost session, so each one that received frames is finalized
  // before the session ends, whatever nesting and shedding did to the others.
  std::vector<std::shared_ptr<StreamingVideoEncoder>> sessionEncoders_;
  std::optional<std::string> rootSuiteVideoRelativePath_;
  std::vector<std::string> suiteVideoSegments_;
  int suiteSegmentCounter_ = 1;
  std::vector<std::pair<std::string, base::Date>> famineGapFrames_;
  std::optional<std::pair<int, int>> lastContinuousFrameSize_;
  std::vector<StackedSession> sessionStack_;
  std::vector<TouchIndicator> activeIndicators_;
  std::uint64_t continuousGeneration_ = 0;  // 0: not running
  std::uint64_t recoveryGeneration_ = 0;
  std::uint64_t nextGeneration_ = 1;
};

}  // namespace quarnel::capture
