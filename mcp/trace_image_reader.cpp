/*
 * Finds the frames of one step in a session manifest and turns them into a caption followed by
 * JPEG blocks. `blocks` checks the manifest as a whole, picks at most one frame for each side of
 * the step and passes it to `downscaledJPEG`, which decodes, shrinks, marks and encodes it. A
 * frame that gives no image is left out of the caption too, so the text describes just what is
 * sent.
 */
#include "mcp/trace_image_reader.hpp"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_text.hpp"
#include "mcp/internal/trace_image.hpp"

namespace quarnel::mcp {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One element that is not an object discards the whole list, while an object without a numeric "x"
// or "y" is skipped alone. An absent or non-array value gives no touches.
std::vector<trace::Touch> parseTouches(const json* value) {
  std::vector<trace::Touch> touches;
  if (!value || !value->is_array()) return touches;
  for (const auto& element : *value)
    if (!element.is_object()) return {};
  for (const auto& element : *value) {
    auto number = [&](const char* key) -> std::optional<double> {
      auto found = element.find(key);
      if (found == element.end() || !found->is_number()) return std::nullopt;
      return found->get<double>();
    };
    auto x = number("x"), y = number("y");
    if (!x || !y) continue;
    touches.push_back({*x, *y, number("endX"), number("endY")});
  }
  return touches;
}

// Shrinks before marking, so stroke width and bracket size follow the thumbnail and the lines are
// not averaged away. If `annotate` gives nothing, the plain thumbnail is encoded.
std::optional<std::string> downscaledJPEG(const fs::path& file, const std::vector<trace::Touch>& touches) {
  auto image = trace::decodeImageFile(file);
  if (!image) return std::nullopt;
  auto thumbnail = trace::downscaled(*image, TraceImageReader::kMaxSide);
  if (!touches.empty())
    if (auto marked = trace::annotate(thumbnail, touches)) thumbnail = std::move(*marked);
  return trace::encodeJpeg(thumbnail, TraceImageReader::kJpegQuality);
}

}  // namespace

std::vector<ContentBlock> TraceImageReader::blocks(const std::string& sessionDir, std::int64_t stepIndex) {
  // A relative folder is the server's working folder's; the text names the manifest in full.
  std::error_code ignored;
  fs::path manifestPath = fs::absolute(fs::path(sessionDir) / "session.json", ignored);
  auto missingManifest = [&] {
    return std::vector{ContentBlock::text("(no capture manifest at " + manifestPath.string() +
                                          " — the run may predate capture, or capture was disabled)")};
  };
  auto text = base::readFile(manifestPath);
  if (!text) return missingManifest();
  auto manifest = base::tryParseJson(*text);
  if (!manifest || !manifest->is_object()) return missingManifest();
  auto frames = manifest->find("frames");
  if (frames == manifest->end() || !frames->is_array()) return missingManifest();
  // Checked for the whole array before any frame is used: a single non-object entry rejects the
  // manifest, even if the wanted step is intact.
  for (const auto& frame : *frames)
    if (!frame.is_object()) return missingManifest();

  // These point into `manifest`, which must stay alive and unchanged until the images are built.
  const json* before = nullptr;
  const json* failure = nullptr;
  const json* after = nullptr;
  for (const auto& frame : *frames) {
    if (frame.empty()) continue;
    auto index = frame.find("stepIndex");
    // Only integers match: a "stepIndex" of 2.0 or "2" is passed over.
    if (index == frame.end() || !index->is_number_integer() || index->get<std::int64_t>() != stepIndex) continue;
    auto status = frame.find("status");
    if (status == frame.end() || !status->is_string()) continue;
    const auto& name = status->get_ref<const std::string&>();
    // The first "beforeStep" is kept, whereas later "onFailure" and "afterStep" frames replace
    // earlier ones.
    if (name == "beforeStep" && !before) before = &frame;
    if (name == "onFailure") failure = &frame;
    if (name == "afterStep") after = &frame;
  }
  // A failure frame wins wherever it stands in the array, and is still labelled "after".
  if (failure) after = failure;

  std::size_t budget = kByteBudget;
  std::vector<std::string> labels;
  bool anyTouches = false;
  std::vector<ContentBlock> images;
  // The budget is shared and "before" draws on it first. If it takes 900,000 bytes, 600,000 remain
  // and an "after" of 700,000 is dropped.
  for (auto [label, frame] : {std::pair{"before", before}, std::pair{"after", after}}) {
    if (!frame || frame->empty()) continue;
    auto fileName = frame->find("imageFileName");
    if (fileName == frame->end() || !fileName->is_string()) continue;
    auto touchesValue = frame->find("touches");
    auto touches = parseTouches(touchesValue == frame->end() ? nullptr : &*touchesValue);
    auto jpeg = downscaledJPEG(fs::path(sessionDir) / fileName->get<std::string>(), touches);
    // Skips only this frame, so "after" can still be sent when "before" is unreadable or too
    // large. The size is that of the JPEG; Base64 makes it a third longer.
    if (!jpeg || jpeg->size() > budget) continue;
    budget -= jpeg->size();
    labels.push_back(label);
    // Set only for frames that are sent, so the caption never explains brackets on an image left
    // out.
    anyTouches = anyTouches || !touches.empty();
    images.push_back(ContentBlock::image(trace::base64(*jpeg), "image/jpeg"));
  }
  if (images.empty())
    return {ContentBlock::text("(no frames recorded for step " + std::to_string(stepIndex) +
                               " — it may not have executed, or its session was pruned)")};
  std::string caption = "step " + std::to_string(stepIndex) + " screenshots (";
  for (std::size_t i = 0; i < labels.size(); ++i) caption += (i ? ", " : "") + labels[i];
  caption += ")";
  if (anyTouches) caption += " — corner brackets mark where Quarnel touched (drags also draw a line to the end point)";
  caption += ":";
  std::vector<ContentBlock> out{ContentBlock::text(caption)};
  for (auto& image : images) out.push_back(std::move(image));
  return out;
}

}  // namespace quarnel::mcp
