#include "app/capture/capture_records.hpp"

#include <cmath>
#include <ctime>
#include <numbers>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"

namespace quarnel::capture {

using nlohmann::json;

std::string_view rawString(CaptureSessionStatus status) {
  switch (status) {
    case CaptureSessionStatus::inProgress: return "inProgress";
    case CaptureSessionStatus::completed: return "completed";
    case CaptureSessionStatus::failed: return "failed";
    case CaptureSessionStatus::cancelled: return "cancelled";
  }
  return "inProgress";
}

std::string_view rawString(CapturedFrameStatus status) {
  switch (status) {
    case CapturedFrameStatus::beforeStep: return "beforeStep";
    case CapturedFrameStatus::afterStep: return "afterStep";
    case CapturedFrameStatus::onFailure: return "onFailure";
  }
  return "beforeStep";
}

std::optional<CaptureSessionStatus> captureSessionStatusFromRaw(std::string_view raw) {
  for (auto status : {CaptureSessionStatus::inProgress, CaptureSessionStatus::completed, CaptureSessionStatus::failed,
                      CaptureSessionStatus::cancelled})
    if (rawString(status) == raw) return status;
  return std::nullopt;
}

std::optional<CapturedFrameStatus> capturedFrameStatusFromRaw(std::string_view raw) {
  for (auto status : {CapturedFrameStatus::beforeStep, CapturedFrameStatus::afterStep, CapturedFrameStatus::onFailure})
    if (rawString(status) == raw) return status;
  return std::nullopt;
}

std::string CaptureSession::folderName() const {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(startTime));
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  return std::string(stamp) + "_" + id.string().substr(0, 8);
}

void CaptureSession::closeOpenVideoRanges(double seconds, bool useStart) {
  if (!videoRanges) return;
  for (auto& range : *videoRanges)
    if (!range.endSeconds) range.endSeconds = useStart ? range.startSeconds : seconds;
}

std::string frameFileName(int frameNumber, CapturedFrameStatus status) {
  char number[24];
  std::snprintf(number, sizeof number, "%04d", frameNumber);
  return "frame_" + std::string(number) + "_" + std::string(rawString(status)) + ".jpg";
}

namespace {

json touchJson(const CapturedTouch& touch) {
  json value{{"x", touch.x}, {"y", touch.y}};
  if (touch.endX) value["endX"] = *touch.endX;
  if (touch.endY) value["endY"] = *touch.endY;
  return value;
}

json frameJson(const CapturedFrame& frame) {
  json value{{"id", frame.id.string()},
             {"timestamp", base::formatIso8601(frame.timestamp)},
             {"stepIndex", frame.stepIndex},
             {"stepTitle", frame.stepTitle},
             {"stepDescription", frame.stepDescription},
             {"status", rawString(frame.status)},
             {"imageFileName", frame.imageFileName}};
  if (frame.touches) {
    json touches = json::array();
    for (const auto& touch : *frame.touches) touches.push_back(touchJson(touch));
    value["touches"] = std::move(touches);
  }
  return value;
}

json rangeJson(const CaptureVideoRange& range) {
  json value{{"path", range.path}, {"startSeconds", range.startSeconds}};
  if (range.endSeconds) value["endSeconds"] = *range.endSeconds;
  return value;
}

// Readers of the required and optional members; each gives nothing for a missing or mistyped
// member so one check at the end decides the whole record.
const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringAt(const json& object, const char* key) {
  const json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<double> numberAt(const json& object, const char* key) {
  const json* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<base::Date> dateAt(const json& object, const char* key) {
  auto text = stringAt(object, key);
  return text ? base::parseIso8601(*text) : std::nullopt;
}

std::optional<base::Uuid> uuidAt(const json& object, const char* key) {
  auto text = stringAt(object, key);
  return text ? base::Uuid::parse(*text) : std::nullopt;
}

// An optional member: absent reads as absent; present but wrong fails the record.
template <typename T, typename Read>
bool optionalAt(const json& object, const char* key, std::optional<T>& out, Read read) {
  if (!member(object, key)) return true;
  out = read(object, key);
  return out.has_value();
}

std::optional<CapturedTouch> touchFrom(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto x = numberAt(value, "x");
  auto y = numberAt(value, "y");
  if (!x || !y) return std::nullopt;
  CapturedTouch touch{*x, *y, {}, {}};
  if (!optionalAt(value, "endX", touch.endX, numberAt) || !optionalAt(value, "endY", touch.endY, numberAt))
    return std::nullopt;
  return touch;
}

std::optional<CapturedFrame> frameFrom(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = uuidAt(value, "id");
  auto timestamp = dateAt(value, "timestamp");
  const json* index = member(value, "stepIndex");
  auto title = stringAt(value, "stepTitle");
  auto description = stringAt(value, "stepDescription");
  auto statusText = stringAt(value, "status");
  auto status = statusText ? capturedFrameStatusFromRaw(*statusText) : std::nullopt;
  auto fileName = stringAt(value, "imageFileName");
  if (!id || !timestamp || !index || !index->is_number_integer() || !title || !description || !status || !fileName)
    return std::nullopt;
  CapturedFrame frame{*id, *timestamp, index->get<std::int64_t>(), *title, *description, *status, *fileName, {}};
  if (const json* touches = member(value, "touches")) {
    if (!touches->is_array()) return std::nullopt;
    frame.touches.emplace();
    for (const auto& entry : *touches) {
      auto touch = touchFrom(entry);
      if (!touch) return std::nullopt;
      frame.touches->push_back(*touch);
    }
  }
  return frame;
}

std::optional<CaptureVideoRange> rangeFrom(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto path = stringAt(value, "path");
  auto start = numberAt(value, "startSeconds");
  if (!path || !start) return std::nullopt;
  CaptureVideoRange range{*path, *start, {}};
  if (!optionalAt(value, "endSeconds", range.endSeconds, numberAt)) return std::nullopt;
  return range;
}

std::optional<bool> boolAt(const json& object, const char* key) {
  const json* value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

}  // namespace

std::string encodeSessionFile(const CaptureSession& session) {
  json frames = json::array();
  for (const auto& frame : session.frames) frames.push_back(frameJson(frame));
  json value{{"id", session.id.string()},
             {"testId", session.testId.string()},
             {"testName", session.testName},
             {"startTime", base::formatIso8601(session.startTime)},
             {"frames", std::move(frames)},
             {"finalStatus", rawString(session.finalStatus)}};
  if (session.endTime) value["endTime"] = base::formatIso8601(*session.endTime);
  if (session.videoFileName) value["videoFileName"] = *session.videoFileName;
  if (session.capturePausedLowDisk) value["capturePausedLowDisk"] = true;
  if (session.capturePausedStreamFamine) value["capturePausedStreamFamine"] = true;
  if (session.suiteVideoPath) value["suiteVideoPath"] = *session.suiteVideoPath;
  if (session.videoStartSeconds) value["videoStartSeconds"] = *session.videoStartSeconds;
  if (session.videoEndSeconds) value["videoEndSeconds"] = *session.videoEndSeconds;
  if (session.videoRanges) {
    json ranges = json::array();
    for (const auto& range : *session.videoRanges) ranges.push_back(rangeJson(range));
    value["videoRanges"] = std::move(ranges);
  }
  return base::writeJson(value, base::JsonStyle{.pretty = true, .escapeSlashes = true});
}

std::optional<CaptureSession> decodeSessionFile(std::string_view text) {
  auto parsed = base::tryParseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& value = *parsed;
  auto id = uuidAt(value, "id");
  auto testId = uuidAt(value, "testId");
  auto testName = stringAt(value, "testName");
  auto startTime = dateAt(value, "startTime");
  const json* frames = member(value, "frames");
  auto statusText = stringAt(value, "finalStatus");
  auto status = statusText ? captureSessionStatusFromRaw(*statusText) : std::nullopt;
  if (!id || !testId || !testName || !startTime || !frames || !frames->is_array() || !status) return std::nullopt;

  CaptureSession session;
  session.id = *id;
  session.testId = *testId;
  session.testName = *testName;
  session.startTime = *startTime;
  session.finalStatus = *status;
  for (const auto& entry : *frames) {
    auto frame = frameFrom(entry);
    if (!frame) return std::nullopt;
    session.frames.push_back(std::move(*frame));
  }
  std::optional<bool> pausedLowDisk, pausedFamine;
  if (!optionalAt(value, "endTime", session.endTime, dateAt) ||
      !optionalAt(value, "videoFileName", session.videoFileName, stringAt) ||
      !optionalAt(value, "capturePausedLowDisk", pausedLowDisk, boolAt) ||
      !optionalAt(value, "capturePausedStreamFamine", pausedFamine, boolAt) ||
      !optionalAt(value, "suiteVideoPath", session.suiteVideoPath, stringAt) ||
      !optionalAt(value, "videoStartSeconds", session.videoStartSeconds, numberAt) ||
      !optionalAt(value, "videoEndSeconds", session.videoEndSeconds, numberAt))
    return std::nullopt;
  session.capturePausedLowDisk = pausedLowDisk.value_or(false);
  session.capturePausedStreamFamine = pausedFamine.value_or(false);
  if (const json* ranges = member(value, "videoRanges")) {
    if (!ranges->is_array()) return std::nullopt;
    session.videoRanges.emplace();
    for (const auto& entry : *ranges) {
      auto range = rangeFrom(entry);
      if (!range) return std::nullopt;
      session.videoRanges->push_back(*range);
    }
  }
  return session;
}

double springResponse(double response, double dampingFraction, double t) {
  if (!(t > 0) || !(response > 0)) return 0;
  const double omega = 2 * std::numbers::pi / response;
  const double zeta = dampingFraction;
  if (zeta < 1) {
    const double s = std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * ((zeta / s) * std::sin(omega * s * t) + std::cos(omega * s * t));
  }
  if (zeta == 1) return 1 - (omega * t + 1) * std::exp(-omega * t);
  const double d = std::sqrt(zeta * zeta - 1);
  const double r1 = -omega * (zeta - d);
  const double r2 = -omega * (zeta + d);
  double f = std::exp(r1 * t);
  if (r2 - r1 != 0) f = (f * r2 - r1 * std::exp(r2 * t)) / (r2 - r1);
  return 1 - f;
}

}  // namespace quarnel::capture
