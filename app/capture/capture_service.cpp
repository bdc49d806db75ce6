/*
 * Runs the recording of a session from its folder to its written record. Starting a session opens
 * the folder, checks the disk and, if video is wanted, starts a loop of delayed tasks that feeds
 * screenshots to the active encoders; step images and touches go into the current record
 * alongside. Nested sessions swap the current record, folder and frame counter through a stack
 * while the encoders carry on. Low disk space or a stream famine drops the encoders and marks
 * every open record. Loops are cancelled by generation number: a task whose number is no longer
 * the current one does nothing.
 */
#include "app/capture/capture_service.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/capture/capture_storage.hpp"
#include "app/capture/streaming_video_encoder.hpp"
#include "app/capture/touch_indicators.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "base/files.hpp"
#include "base/log.hpp"

namespace quarnel::capture {

namespace fs = std::filesystem;

namespace {

double secondsBetween(base::Date later, base::Date earlier) {
  return std::chrono::duration<double>(later - earlier).count();
}

// The folder part of "<test>/<session>/<file>".
std::string folderPart(const std::string& relativePath) {
  const auto slash = relativePath.rfind('/');
  return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

}  // namespace

// The clock must not be null and must outlive the service, which keeps a reference to it. The
// default disk provider reads the directories when it is called, not here, so it follows whichever
// session is current.
CaptureService::CaptureService(Dependencies dependencies)
    : freeDiskBytesProvider(dependencies.freeDiskBytesProvider
                                ? std::move(dependencies.freeDiskBytesProvider)
                                : FreeDiskBytesProvider([this] {
                                    // The volume the captures go to, not the home's.
                                    if (sessionDirectory_) return freeDiskBytes(*sessionDirectory_);
                                    if (projectDirectory_) return freeDiskBytes(*projectDirectory_);
                                    return freeDiskBytes();
                                  })),
      main_(std::move(dependencies.mainExecutor)),
      clock_(*dependencies.clock),
      encoderMaker_(std::move(dependencies.makeEncoder)),
      makeId_(dependencies.makeId ? std::move(dependencies.makeId) : std::function<base::Uuid()>(base::Uuid::random)) {}

CaptureService::~CaptureService() {
  // Ended first, so that queued tasks, which test alive before they use the service, return
  // without touching it.
  lifetime_.end();
  // A session left open still gets playable videos.
  for (auto& encoder : sessionEncoders_) encoder->finalize();
}

std::shared_ptr<StreamingVideoEncoder> CaptureService::makeEncoder(const fs::path& file) {
  auto encoder = encoderMaker_ ? encoderMaker_(file, configuration_.videoFPS)
                               : std::make_shared<StreamingVideoEncoder>(file, configuration_.videoFPS);
  // Registered here so that finishSession and the destructor still reach an encoder after
  // activeEncoders_ and streamingEncoder_ have let go of it.
  sessionEncoders_.push_back(encoder);
  return encoder;
}

// Touches no member state that describes the current session, so a caller can give up on failure
// without undoing anything here. The id and start time are set before the folder is made because
// folder names are built from them.
std::optional<std::pair<CaptureSession, fs::path>> CaptureService::openSession(const base::Uuid& testId,
                                                                               const std::string& testName,
                                                                               const fs::path& project) {
  CaptureSession session;
  session.id = makeId_();
  session.testId = testId;
  session.testName = testName;
  session.startTime = clock_.now();
  fs::path folder = CaptureStorage::sessionFolder(session, project);
  std::error_code error;
  fs::create_directories(folder, error);
  // create_directories also returns false for a folder that already exists, so success is judged
  // by the error code and by looking at the folder.
  if (error || !fs::is_directory(folder, error)) {
    base::log(base::LogLevel::warn, base::LogTag::Capture, "CaptureService", "Could not create capture folder " + folder.string());
    return std::nullopt;
  }
  return std::pair{std::move(session), std::move(folder)};
}

std::optional<CaptureSession> CaptureService::startSession(const base::Uuid& testId, const std::string& testName,
                                                           const fs::path& project) {
  if (!isEnabled_) return std::nullopt;
  // A session still open from a run that never closed it is closed as cancelled first, so its
  // video is finalized and its record written rather than lost.
  if (currentSession_) finishSession(CaptureSessionStatus::cancelled);
  auto opened = openSession(testId, testName, project);
  if (!opened) return std::nullopt;
  auto& [session, folder] = *opened;
  sessionDirectory_ = folder;
  projectDirectory_ = project;
  currentSession_ = session;
  frameCounter_ = 0;
  streamFamineShedActive.set(false);

  // Comes after sessionDirectory_ is set, because the default provider measures that folder's
  // volume. The low-disk flag is not reset for a new session: if it was already on, 5 GB must be
  // free before it clears.
  checkDiskSpace();
  if (lowDiskShedActive.value()) currentSession_->capturePausedLowDisk = true;

  // Starting with low disk leaves rootSuiteVideoRelativePath_ empty, and endStreamFamineShed needs
  // that path to open a segment. Such a session therefore stays without video even if space
  // returns, though step images resume once the flag clears.
  if (configuration_.generateVideo && !lowDiskShedActive.value()) {
    streamingEncoder_ = makeEncoder(folder / kRecordingFileName);
    activeEncoders_ = {streamingEncoder_};
    rootSuiteVideoRelativePath_ = testId.string() + "/" + session.folderName() + "/" + kRecordingFileName;
    suiteVideoSegments_ = {*rootSuiteVideoRelativePath_};
    // The first file counts as segment 1, so the next one is named recording-2.mp4.
    suiteSegmentCounter_ = 1;
    startContinuousCapture();
  }
  return session;
}

void CaptureService::captureFrame(const CaptureStepInfo& step, CapturedFrameStatus status,
                                  const ScreenshotFunction& screenshot) {
  if (!currentSession_ || !sessionDirectory_ || lowDiskShedActive.value()) return;
  // A limit of 0 or less means no limit. Attempts that failed after the screenshot count towards
  // it too.
  if (configuration_.maxFrames > 0 && frameCounter_ >= configuration_.maxFrames) return;
  CaptureImage image = screenshot ? screenshot() : nullptr;
  if (!image || image->empty()) return;
  ++frameCounter_;  // a failed write below leaves a gap in the numbering
  const std::string fileName = frameFileName(frameCounter_, status);
  auto jpeg = vision::ImageUtils::encodeWithProperties(*image, configuration_.imageQuality);
  if (!jpeg) return;
  try {
    base::writeFileAtomically(*sessionDirectory_ / fileName, *jpeg);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, base::LogTag::Capture, "CaptureService", std::string("Frame not saved: ") + error.what());
    return;
  }
  // Reached only once the image is written, so the record lists no frame whose save failed.
  // Touches start out absent and are added by attachTouchToLastFrame.
  currentSession_->frames.push_back({makeId_(), clock_.now(), step.index, step.title, step.description,
                                     status, fileName, std::nullopt});
}

std::optional<CaptureSession> CaptureService::finishSession(CaptureSessionStatus status) {
  if (!currentSession_ || !sessionDirectory_) return std::nullopt;
  // Generations start at 1, so 0 matches no queued tick and the frame loop stops.
  continuousGeneration_ = 0;

  // Read before the encoders are finalized, so the time spent waiting for them is not counted in
  // the session.
  const auto now = clock_.now();
  bool videoWritten = false;
  if (streamingEncoder_) {
    // This encoder is also in sessionEncoders_, so it is finalized again below; finalize has to
    // accept a repeated call.
    streamingEncoder_->finalize();
    videoWritten = streamingEncoder_->producedVideo();
  }
  // Every other encoder of the run too: one replaced while a nested session ran would otherwise
  // be left without its index and never play.
  for (auto& encoder : sessionEncoders_) encoder->finalize();

  CaptureSession session = std::move(*currentSession_);
  session.endTime = now;
  session.finalStatus = status;
  // A run with a single segment is recorded by videoFileName. From the second segment on, the
  // files are listed as videoRanges instead, each from 0 with no end, and any ranges already in
  // the record are replaced.
  if (suiteVideoSegments_.size() >= 2) {
    std::vector<std::string> paths = suiteVideoSegments_;
    if (!videoWritten) paths.pop_back();
    if (!paths.empty()) {
      session.videoRanges.emplace();
      for (auto& path : paths) session.videoRanges->push_back({std::move(path), 0, std::nullopt});
    }
  } else if (videoWritten) {
    session.videoFileName = kRecordingFileName;
  }
  writeSessionFile(session, *sessionDirectory_);

  const auto project = projectDirectory_;
  // Everything that belongs to the run is cleared together. The low-disk flag, its recovery poll
  // and the unwritten records are left alone, since they can outlast a session.
  currentSession_.reset();
  sessionDirectory_.reset();
  projectDirectory_.reset();
  streamingEncoder_.reset();
  rootSuiteVideoRelativePath_.reset();
  lastContinuousFrameSize_.reset();
  activeEncoders_.clear();
  sessionEncoders_.clear();
  suiteVideoSegments_.clear();
  famineGapFrames_.clear();
  sessionStack_.clear();
  activeIndicators_.clear();
  suiteSegmentCounter_ = 1;
  frameCounter_ = 0;

  if (project) startRetention(session.testId, *project, false);
  return session;
}

std::optional<CaptureSession> CaptureService::beginStackedSession(const base::Uuid& testId,
                                                                  const std::string& testName,
                                                                  const fs::path& project) {
  if (!isEnabled_ || !currentSession_ || !sessionDirectory_) return std::nullopt;
  // The outer session is saved as a copy and the current one stays in place until the new folder
  // exists, so on failure a pop is enough to restore things.
  sessionStack_.push_back({*currentSession_, *sessionDirectory_, streamingEncoder_, frameCounter_});
  auto opened = openSession(testId, testName, project);
  if (!opened) {
    sessionStack_.pop_back();
    return std::nullopt;
  }
  auto& [session, folder] = *opened;
  // The nested session has no video file of its own; it points into the shared one from the
  // current position. If 12.5 s are recorded so far, its range starts at 12.5 and stays open until
  // endStackedSession or a shed closes it.
  if (!activeEncoders_.empty() && rootSuiteVideoRelativePath_ && !lowDiskShedActive.value() &&
      !streamFamineShedActive.value()) {
    session.videoRanges = std::vector<CaptureVideoRange>{
        {*rootSuiteVideoRelativePath_, activeEncoders_.front()->videoSeconds(), std::nullopt}};
  } else {
    if (lowDiskShedActive.value()) session.capturePausedLowDisk = true;
    if (streamFamineShedActive.value()) session.capturePausedStreamFamine = true;
  }
  currentSession_ = session;
  sessionDirectory_ = folder;
  // Numbering restarts because the nested session saves its images in its own folder; the outer
  // count is on the stack.
  frameCounter_ = 0;
  return session;
}

std::optional<CaptureSession> CaptureService::endStackedSession(CaptureSessionStatus status) {
  if (sessionStack_.empty() || !currentSession_ || !sessionDirectory_) return std::nullopt;
  // With no active encoder there is no video time, and ranges still open then end at their own
  // start.
  const auto seconds = videoTime();
  CaptureSession session = std::move(*currentSession_);
  session.closeOpenVideoRanges(seconds.value_or(0), !seconds);
  session.endTime = clock_.now();
  session.finalStatus = status;
  writeSessionFile(session, *sessionDirectory_);

  StackedSession outer = std::move(sessionStack_.back());
  sessionStack_.pop_back();
  currentSession_ = std::move(outer.session);
  sessionDirectory_ = std::move(outer.directory);
  frameCounter_ = outer.frameCounter;
  // When shedding replaced the outer session's encoder meanwhile, the segment being written
  // now is the outer session's video; going back to the finalized one would leave the new
  // segment out of the record.
  const bool replacedMeanwhile = outer.encoder && !activeEncoders_.empty() &&
                                 std::find(activeEncoders_.begin(), activeEncoders_.end(), outer.encoder) ==
                                     activeEncoders_.end();
  // If no encoder is active, the outer session gets its own finalized encoder back, so
  // finishSession can still ask it whether it produced a video.
  streamingEncoder_ = replacedMeanwhile ? activeEncoders_.front() : outer.encoder;

  if (projectDirectory_) startRetention(session.testId, *projectDirectory_, true);
  return session;
}

void CaptureService::addTapIndicator(double x, double y) {
  const auto now = clock_.now();
  activeIndicators_.push_back({TouchIndicatorType{TouchIndicatorType::Kind::tap, {}, {}, {}}, {x, y}, now});
  // Markers are pruned when another is added, not on each video frame, so the list may hold
  // expired ones for a while.
  removeExpiredIndicators(activeIndicators_, now);
  attachTouchToLastFrame({x, y, std::nullopt, std::nullopt});
}

void CaptureService::addDragIndicator(double fromX, double fromY, double toX, double toY) {
  const auto now = clock_.now();
  activeIndicators_.push_back(
      {TouchIndicatorType{TouchIndicatorType::Kind::drag, {fromX, fromY}, {toX, toY}, {}}, {fromX, fromY}, now});
  removeExpiredIndicators(activeIndicators_, now);
  attachTouchToLastFrame({fromX, fromY, toX, toY});
}

// The marker sits at the centre of the scrolled area. Unlike taps and drags, a scroll is not
// attached to a frame, so it does not reach the session record.
void CaptureService::addScrollIndicator(ScrollIndicatorDirection direction, const base::NormalizedRect& rect) {
  const auto now = clock_.now();
  activeIndicators_.push_back(
      {TouchIndicatorType{TouchIndicatorType::Kind::scroll, {}, {}, direction}, {rect.midX(), rect.midY()}, now});
  removeExpiredIndicators(activeIndicators_, now);
}

void CaptureService::attachTouchToLastFrame(const CapturedTouch& touch) {
  if (!currentSession_) return;
  auto& frames = currentSession_->frames;
  // Searches from the end for the newest image taken before a step. With frames before, after,
  // before, after, the touch goes to the third. If there is no such frame, the touch is dropped.
  auto last = std::find_if(frames.rbegin(), frames.rend(),
                           [](const CapturedFrame& frame) { return frame.status == CapturedFrameStatus::beforeStep; });
  if (last == frames.rend()) return;
  if (!last->touches) last->touches.emplace();
  last->touches->push_back(touch);
}

void CaptureService::writeSessionFile(const CaptureSession& session, const fs::path& folder) {
  // Declared outside the try so the handler can tell the failures apart: still empty means
  // encoding threw, and filled means only the write failed and can be repeated.
  std::string bytes;
  try {
    bytes = encodeSessionFile(session);
    instances::LockedFileStorage::writeUnderLock(folder / kSessionFileName, bytes);
    unwrittenSessions_.erase(folder);
    return;
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, base::LogTag::Capture,
              "CaptureService", "Capture session file not written in " + folder.string() + ": " + error.what() +
                  (bytes.empty() ? std::string() : " — trying again when the disk has room"));
  }
  if (bytes.empty()) return;  // nothing to write: encoding failed
  // One pending record is kept per folder, so a newer failed write replaces the older bytes. One
  // timer serves all folders.
  unwrittenSessions_[folder] = std::move(bytes);
  if (sessionRetryArmed_) return;
  sessionRetryArmed_ = true;
  main_->postAfter(std::chrono::seconds(static_cast<int>(kDiskCheckInterval)), [this, alive = lifetime_.watch()] {
    if (!alive) return;
    retryUnwrittenSessionFiles();
  });
}

void CaptureService::retryUnwrittenSessionFiles() {
  sessionRetryArmed_ = false;
  // The map is moved out before the loop so that records which fail again can go back into
  // unwrittenSessions_ without changing the map being walked. A moved-from map has no guaranteed
  // content, hence the clear.
  auto pending = std::move(unwrittenSessions_);
  unwrittenSessions_.clear();
  bool failed = false;
  for (auto& [folder, bytes] : pending) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;  // the session was deleted meanwhile
    try {
      instances::LockedFileStorage::writeUnderLock(folder / kSessionFileName, bytes);
      base::log(base::LogLevel::info, base::LogTag::Capture, "CaptureService", "Capture session file written in " + folder.string());
    } catch (const std::exception&) {
      unwrittenSessions_[folder] = std::move(bytes);
      failed = true;
    }
  }
  if (!failed || sessionRetryArmed_) return;
  sessionRetryArmed_ = true;
  main_->postAfter(std::chrono::seconds(static_cast<int>(kDiskCheckInterval)), [this, alive = lifetime_.watch()] {
    if (!alive) return;
    retryUnwrittenSessionFiles();
  });
}

// Runs as a later task, so the caller returns before any cleaning starts. The configuration is
// copied at posting time, while the clock is read when the pass runs.
void CaptureService::startRetention(const base::Uuid& testId, const fs::path& project, bool countOnly) {
  main_->post([testId, project, configuration = configuration_, countOnly, &clock = clock_,
               alive = lifetime_.watch()] {
    if (!alive) return;  // the clock belongs to the service's owner
    CaptureStorage::runRetention(testId, project, configuration, clock.now(), countOnly);
  });
}

// --- Continuous video and shedding ---

std::chrono::milliseconds CaptureService::frameInterval() const {
  // The lower bound of 1 avoids a division by zero. The result is cut to whole milliseconds: 30
  // frames a second give 33 ms.
  const int fps = std::max(configuration_.videoFPS, 1);
  return std::chrono::milliseconds(static_cast<std::int64_t>(1000.0 / fps));
}

void CaptureService::startContinuousCapture() {
  // A fresh number makes the ticks of any earlier loop stale, so calling this again replaces the
  // loop instead of adding a second one.
  continuousGeneration_ = nextGeneration_++;
  scheduleContinuous(continuousGeneration_, std::chrono::milliseconds(0));
}

void CaptureService::scheduleContinuous(std::uint64_t generation, std::chrono::milliseconds delay) {
  main_->postAfter(delay, [this, generation, alive = lifetime_.watch()] {
    if (!alive || generation != continuousGeneration_) return;
    continuousTick();
    // Tested again because the tick itself may have ended or replaced the loop. The delay counts
    // from the end of the tick, so a slow screenshot stretches the period.
    if (generation == continuousGeneration_) scheduleContinuous(generation, frameInterval());
  });
}

void CaptureService::continuousTick() {
  const auto now = clock_.now();
  if (!lastDiskCheckAt_ || secondsBetween(now, *lastDiskCheckAt_) >= kDiskCheckInterval) {
    lastDiskCheckAt_ = now;
    // Done before the frame is appended: if a shed starts here, activeEncoders_ is empty and the
    // append below takes no screenshot.
    recheckDiskSpace();
  }
  appendContinuousFrame();
}

void CaptureService::appendContinuousFrame() {
  if (!currentSession_ || activeEncoders_.empty() || !screenshotProvider) return;
  CaptureImage image = screenshotProvider();
  if (!image || image->empty()) return;
  // The first picture's size is kept for the whole session as the size that gap images are scaled
  // to.
  if (!lastContinuousFrameSize_) lastContinuousFrameSize_ = std::pair{image->pixelWidth(), image->pixelHeight()};
  auto rendered = renderFrameWithIndicators(std::move(image), activeIndicators_, clock_.now());
  for (auto& encoder : activeEncoders_) encoder->appendFrame(rendered);
}

void CaptureService::checkDiskSpace() {
  // The two thresholds keep the flag from flickering. At 4.5 GB free, a flag that is off stays off
  // and one that is on stays on. Unlike recheckDiskSpace, this only sets the flag and starts the
  // poll; it drops no encoder and marks no record.
  const bool low = freeDiskBytesProvider() < (lowDiskShedActive.value() ? kDiskRecoveredThreshold : kLowDiskThreshold);
  if (low == lowDiskShedActive.value()) return;
  lowDiskShedActive.set(low);
  if (low) startDiskRecoveryPoll();
}

void CaptureService::recheckDiskSpace() {
  const bool low = freeDiskBytesProvider() < (lowDiskShedActive.value() ? kDiskRecoveredThreshold : kLowDiskThreshold);
  if (low == lowDiskShedActive.value()) return;
  if (low) {
    beginLowDiskShed();
  } else {
    // Recovery clears the flag but opens no new video. The recovery poll notices the change on its
    // next tick and stops.
    lowDiskShedActive.set(false);
  }
}

std::optional<double> CaptureService::videoTime() const {
  if (activeEncoders_.empty()) return std::nullopt;
  return activeEncoders_.front()->videoSeconds();
}

// The frame loop is not stopped. It keeps ticking, and checking the disk, without taking pictures
// until endStreamFamineShed supplies a new encoder.
void CaptureService::dropActiveEncoders() {
  auto taken = std::move(activeEncoders_);
  activeEncoders_.clear();
  streamingEncoder_.reset();
  for (auto& encoder : taken) encoder->finalize();
}

void CaptureService::markAllSessions(bool lowDisk, std::optional<double> seconds) {
  auto mark = [&](CaptureSession& session) {
    (lowDisk ? session.capturePausedLowDisk : session.capturePausedStreamFamine) = true;
    session.closeOpenVideoRanges(seconds.value_or(0), !seconds);
  };
  if (currentSession_) mark(*currentSession_);
  // The stack holds copies of the outer sessions that endStackedSession later puts back, so the
  // mark has to be made on them as well.
  for (auto& stacked : sessionStack_) mark(stacked.session);
}

void CaptureService::beginLowDiskShed() {
  lowDiskShedActive.set(true);
  // The position must be read while an encoder is still active; after the drop there is none, and
  // open ranges would shrink to nothing.
  const auto seconds = videoTime();
  dropActiveEncoders();
  markAllSessions(true, seconds);
  if (projectDirectory_ && currentSession_) startRetention(currentSession_->testId, *projectDirectory_, false);
  startDiskRecoveryPoll();
}

void CaptureService::startDiskRecoveryPoll() {
  recoveryGeneration_ = nextGeneration_++;
  scheduleRecovery(recoveryGeneration_);
}

void CaptureService::scheduleRecovery(std::uint64_t generation) {
  main_->postAfter(std::chrono::seconds(static_cast<int>(kDiskRecoveryPollSeconds)),
                   [this, generation, alive = lifetime_.watch()] {
                     if (!alive || generation != recoveryGeneration_) return;
                     diskRecoveryTick();
                     // The tick sets the number to 0 to end the poll, and a newer poll would have
                     // changed it; in both cases this chain stops.
                     if (generation == recoveryGeneration_ && recoveryGeneration_ != 0) scheduleRecovery(generation);
                   });
}

void CaptureService::diskRecoveryTick() {
  if (!lowDiskShedActive.value()) {
    recoveryGeneration_ = 0;
    return;
  }
  recheckDiskSpace();
  if (!lowDiskShedActive.value()) recoveryGeneration_ = 0;
}

void CaptureService::beginStreamFamineShed() {
  if (streamFamineShedActive.value()) return;
  streamFamineShedActive.set(true);
  // Emptied so the buffer holds images from this gap only.
  famineGapFrames_.clear();
  const auto seconds = videoTime();
  dropActiveEncoders();
  markAllSessions(false, seconds);
}

void CaptureService::bufferFamineGapFrame(const vision::Image& image) {
  if (!streamFamineShedActive.value() || !currentSession_) return;
  auto jpeg = vision::ImageUtils::encodeWithProperties(image, kGapFrameQuality);
  if (!jpeg) return;
  famineGapFrames_.emplace_back(std::move(*jpeg), clock_.now());
  // Beyond 40 images the oldest go first, so a long famine keeps its most recent part.
  if (famineGapFrames_.size() > kMaxGapFrames)
    famineGapFrames_.erase(famineGapFrames_.begin(),
                           famineGapFrames_.begin() + static_cast<std::ptrdiff_t>(famineGapFrames_.size() - kMaxGapFrames));
}

// Video segments belong to the outermost session even while a nested one is current, so the bottom
// of the stack wins over sessionDirectory_.
std::optional<fs::path> CaptureService::outermostFolder() const {
  if (!sessionStack_.empty()) return sessionStack_.front().directory;
  return sessionDirectory_;
}

void CaptureService::endStreamFamineShed() {
  // When one of these conditions stops the restart, the famine flag stays as it is. The number of
  // segments is capped at 6, the first file included.
  if (!streamFamineShedActive.value() || lowDiskShedActive.value() || !configuration_.generateVideo ||
      !currentSession_ || !rootSuiteVideoRelativePath_ || suiteVideoSegments_.size() >= kMaxVideoSegments)
    return;
  const auto folder = outermostFolder();
  if (!folder) return;
  ++suiteSegmentCounter_;
  const std::string fileName = "recording-" + std::to_string(suiteSegmentCounter_) + ".mp4";
  const std::string relative = folderPart(*rootSuiteVideoRelativePath_) + "/" + fileName;
  auto encoder = makeEncoder(*folder / fileName);
  // Written before the encoder becomes active, so the pictures of the gap come ahead of any live
  // frame in the new file.
  writeFamineGapFrames(*encoder);
  streamingEncoder_ = encoder;
  activeEncoders_ = {encoder};
  rootSuiteVideoRelativePath_ = relative;
  suiteVideoSegments_.push_back(relative);
  streamFamineShedActive.set(false);
  // Nested sessions need a range in the new file. The loop starts at 1 because entry 0 is the
  // outermost session, whose ranges finishSession builds from suiteVideoSegments_. With two
  // entries on the stack, the current session and entry 1 each get one.
  if (!sessionStack_.empty()) {
    auto open = [&](CaptureSession& session) {
      if (!session.videoRanges) session.videoRanges.emplace();
      session.videoRanges->push_back({relative, 0, std::nullopt});
    };
    open(*currentSession_);
    for (std::size_t i = 1; i < sessionStack_.size(); ++i) open(sessionStack_[i].session);
  }
}

void CaptureService::writeFamineGapFrames(StreamingVideoEncoder& encoder) {
  auto buffered = std::move(famineGapFrames_);
  famineGapFrames_.clear();
  if (buffered.empty()) return;
  const int fps = std::max(configuration_.videoFPS, 1);
  const double shortest = 1.0 / fps;
  const auto now = clock_.now();
  std::vector<std::pair<StreamingVideoEncoder::Frame, int>> frames;
  for (std::size_t i = 0; i < buffered.size(); ++i) {
    // Each image stands until the next one arrived, and the last one until now.
    const auto until = i + 1 < buffered.size() ? buffered[i + 1].second : now;
    const double duration = secondsBetween(until, buffered[i].second);
    auto image = vision::ImageUtils::imageFromData(buffered[i].first);
    if (!image || image->empty()) continue;
    if (lastContinuousFrameSize_ && lastContinuousFrameSize_->first != image->pixelWidth()) {
      if (auto scaled =
              vision::ImageUtils::redrawRGB(*image, lastContinuousFrameSize_->first, lastContinuousFrameSize_->second))
        image = std::move(scaled);
    }
    // Held for at least one frame and at most 5 s. At 10 frames a second, images at 0 s, 2 s and 9
    // s with now at 9.05 s are held for 2, 5 and 0.1 s, that is 20, 50 and 1 frames. A long gap
    // therefore plays shorter than it lasted.
    const double hold = std::min(std::max(duration, shortest), kMaxGapHoldSeconds);
    frames.emplace_back(std::make_shared<const vision::Image>(std::move(*image)),
                        static_cast<int>(std::lround(hold * fps)));
  }
  if (!frames.empty()) encoder.appendGapFrames(frames);
}

}  // namespace quarnel::capture
