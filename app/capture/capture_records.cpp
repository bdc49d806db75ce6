/*
 * Converts capture sessions to and from the JSON text of the session file, names session folders
 * and frame images, and computes a spring curve. Encoding walks from the session into its frames,
 * touches and ranges with one small function per record, and decoding mirrors that with one reader
 * per record. Both directions share the words from rawString, since the lookups from text search
 * through it. A DecodingError raised in any reader surfaces from decodeSessionFile as an empty
 * result, so callers get a whole session or none.
 */
#include "app/capture/capture_records.hpp"

#include <cmath>
#include <ctime>
#include <numbers>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::capture {

using nlohmann::json;

std::string_view rawString(CaptureSessionStatus status) {
  switch (status) {
    case CaptureSessionStatus::inProgress: return "inProgress";
    case CaptureSessionStatus::completed: return "completed";
    case CaptureSessionStatus::failed: return "failed";
    case CaptureSessionStatus::cancelled: return "cancelled";
  }
  // Reached only by a value outside the enumerators, for instance one made by a cast.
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

// Compares with rawString's own output, so the two can't drift apart; the match is exact and
// case-sensitive. A new status must join this list too, or files written with it no longer decode.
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
  // floor fixes the direction of rounding, which to_time_t leaves to the implementation: a start
  // at 12:00:05.9 is stamped 12-00-05.
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(startTime));
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  // The piece of the id keeps apart sessions that start within the same second.
  return std::string(stamp) + "_" + id.string().substr(0, 8);
}

void CaptureSession::closeOpenVideoRanges(double seconds, bool useStart) {
  if (!videoRanges) return;
  // Ranges that already have an end keep it, so a second call changes nothing. For one open from
  // 12 s, useStart gives 12 to 12, an empty stretch that cut in the playback model rejects;
  // otherwise it ends at the given seconds.
  for (auto& range : *videoRanges)
    if (!range.endSeconds) range.endSeconds = useStart ? range.startSeconds : seconds;
}

std::string frameFileName(int frameNumber, CapturedFrameStatus status) {
  char number[24];
  // Four is a minimum width, so 7 gives "frame_0007_afterStep.jpg" and 12345 keeps its five
  // digits. Names sort as text in number order up to 9999.
  std::snprintf(number, sizeof number, "%04d", frameNumber);
  return "frame_" + std::string(number) + "_" + std::string(rawString(status)) + ".jpg";
}

namespace {

json touchJson(const CapturedTouch& touch) {
  json value{{"x", touch.x}, {"y", touch.y}};
  // Each end coordinate is written on its own, so a touch without them stays a plain x and y.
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
  // An empty list is still written as an empty array, which keeps it distinct from no list at all
  // when read back.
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

// The session file's fields over core's readers. Any missing or ill-typed field makes the whole
// file unreadable, so the words of the errors are never shown and no coding path is kept.
template <class T>
T required(const json& object, const char* key) {
  return core::wire::get<T>(object, key, "");
}

template <class T>
std::optional<T> optional(const json& object, const char* key) {
  return core::wire::getOptional<T>(object, key, "");
}

// One reader for both status enums: the function passed in decides which words are accepted. An
// unknown word throws, which makes the whole session unreadable instead of falling back to a
// default.
template <class Status>
Status statusAt(const json& object, const char* key, std::optional<Status> (*fromRaw)(std::string_view)) {
  auto status = fromRaw(required<std::string>(object, key));
  if (!status) throw core::DecodingError(key, "not one of the statuses");
  return *status;
}

// A list of records, each read by `read`.
template <class Read>
auto listFrom(const json& list, Read read) {
  // The call inside decltype is never run; it only names the type that read returns.
  std::vector<decltype(read(list))> out;
  if (!list.is_array()) core::wire::typeMismatch("", "Array");
  // Order is kept, and the first entry that fails abandons the whole list.
  for (const auto& entry : list) out.push_back(read(core::wire::requireObject(entry, "")));
  return out;
}

CapturedTouch touchFrom(const json& value) {
  return {required<double>(value, "x"), required<double>(value, "y"), optional<double>(value, "endX"),
          optional<double>(value, "endY")};
}

CapturedFrame frameFrom(const json& value) {
  // The values are matched to CapturedFrame's members by position, so a reordered or inserted
  // member needs the same change here. The empty braces leave touches absent until the next step.
  CapturedFrame frame{required<base::Uuid>(value, "id"),
                      required<base::Date>(value, "timestamp"),
                      required<std::int64_t>(value, "stepIndex"),
                      required<std::string>(value, "stepTitle"),
                      required<std::string>(value, "stepDescription"),
                      statusAt(value, "status", capturedFrameStatusFromRaw),
                      required<std::string>(value, "imageFileName"),
                      {}};
  if (const json* touches = core::wire::presentMember(value, "touches")) frame.touches = listFrom(*touches, touchFrom);
  return frame;
}

CaptureVideoRange rangeFrom(const json& value) {
  // Also filled by position: path, start, then end, where a missing end means the range is still
  // open.
  return {required<std::string>(value, "path"), required<double>(value, "startSeconds"),
          optional<double>(value, "endSeconds")};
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
  // Optional fields from here on get a key only when they are set, because decoding reads a
  // missing key as an unset field.
  if (session.endTime) value["endTime"] = base::formatIso8601(*session.endTime);
  if (session.videoFileName) value["videoFileName"] = *session.videoFileName;
  // A false flag leaves no key, and value_or(false) in decodeSessionFile restores it.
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
  // The readers below look up members by key, so a valid text holding an array or a number is
  // turned away first.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& value = *parsed;
  try {
    CaptureSession session;
    session.id = required<base::Uuid>(value, "id");
    session.testId = required<base::Uuid>(value, "testId");
    session.testName = required<std::string>(value, "testName");
    session.startTime = required<base::Date>(value, "startTime");
    session.frames = listFrom(core::wire::requiredMember(value, "frames", ""), frameFrom);
    session.finalStatus = statusAt(value, "finalStatus", captureSessionStatusFromRaw);
    session.endTime = optional<base::Date>(value, "endTime");
    session.videoFileName = optional<std::string>(value, "videoFileName");
    session.capturePausedLowDisk = optional<bool>(value, "capturePausedLowDisk").value_or(false);
    session.capturePausedStreamFamine = optional<bool>(value, "capturePausedStreamFamine").value_or(false);
    session.suiteVideoPath = optional<std::string>(value, "suiteVideoPath");
    session.videoStartSeconds = optional<double>(value, "videoStartSeconds");
    session.videoEndSeconds = optional<double>(value, "videoEndSeconds");
    if (const json* ranges = core::wire::presentMember(value, "videoRanges"))
      session.videoRanges = listFrom(*ranges, rangeFrom);
    return session;
  } catch (const core::DecodingError&) {
    return std::nullopt;
  }
}

double springResponse(double response, double dampingFraction, double t) {
  // Written as negated comparisons so that NaN also lands here and gives 0.
  if (!(t > 0) || !(response > 0)) return 0;
  // response is the period of the undamped oscillation in the same unit as t: 0.5 gives an omega
  // of about 12.57.
  const double omega = 2 * std::numbers::pi / response;
  const double zeta = dampingFraction;
  // Underdamped: the value swings past 1 and back while the exponential shrinks the swing, and s
  // slows the oscillation as damping grows.
  if (zeta < 1) {
    const double s = std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * ((zeta / s) * std::sin(omega * s * t) + std::cos(omega * s * t));
  }
  // Critical damping needs its own formula, as s above and the difference of the roots below would
  // both be 0. At omega * t = 1 it gives 1 - 2/e, about 0.26.
  if (zeta == 1) return 1 - (omega * t + 1) * std::exp(-omega * t);
  // Overdamped: two decay rates and no oscillation. A zeta of 1.25 gives d = 0.75, so r1 is -0.5
  // omega, the slow one, and r2 is -2 omega.
  const double d = std::sqrt(zeta * zeta - 1);
  const double r1 = -omega * (zeta - d);
  const double r2 = -omega * (zeta + d);
  double f = std::exp(r1 * t);
  // f is the distance still to go, and on the right it still holds the r1 exponential. At t near 0
  // the quotient is near 1, so the result starts from 0. Equal roots skip the division and leave
  // the single decay.
  if (r2 - r1 != 0) f = (f * r2 - r1 * std::exp(r2 * t)) / (r2 - r1);
  return 1 - f;
}

}  // namespace quarnel::capture
