// The visual check: a plain-words condition judged on the device screen, from a remembered
// verdict when one still matches the screen, else by the AI service, with a timeline of earlier
// screens or the inventory item an ordinal condition names beside it.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "app/automation/engine_context.hpp"
#include "app/automation/failure_classification.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/environment/http_transport.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_error.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "core/string_processor.hpp"

namespace quarnel::automation {
namespace {

using internal::optionalText;

constexpr const char* kTimelineQuestion =
    "The attached image is a left-to-right timeline of recent screens from this test run; earlier screens are "
    "toward the left and the CURRENT screen to evaluate is the rightmost panel labeled CURRENT. Judge the CURRENT "
    "screen relative to the earlier ones. Question: ";

// Whether the request never left for the service: nobody signed in, a screenshot whose upload
// was refused, a request that could not be signed, a service address that does not answer at
// all. Then the reason says why and what to do; a service that was asked and gave no verdict
// is the plain "did not respond".
bool couldNotBeAsked(const std::exception& error) {
  if (const auto* inference = dynamic_cast<const inference::InferenceError*>(&error)) {
    using Kind = inference::InferenceError::Kind;
    const auto kind = inference->kind();
    return kind == Kind::notAuthenticated || kind == Kind::imageUploadFailed || kind == Kind::signingFailed;
  }
  return dynamic_cast<const environment::UrlError*>(&error) && !isTransientNetworkError(error);
}

std::string first(const std::string& text, std::size_t count) { return std::string(base::firstGraphemes(text, count)); }

std::string twoDecimals(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string inventoryContext(const CollectionInventory::OrdinalItem& item) {
  std::string parts;
  const auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
  if (item.primaryText) add("text: '" + *item.primaryText + "'");
  if (item.secondaryText) add("subtitle: '" + *item.secondaryText + "'");
  if (item.itemType) add("type: " + *item.itemType);
  return "Item #" + std::to_string(item.index) + " (" + parts + ") at position (" +
         twoDecimals(item.bounds.x + item.bounds.width / 2) + ", " + twoDecimals(item.bounds.y + item.bounds.height / 2) +
         ")";
}


std::string debugDump(const inference::VisualCheckResponse& r) {
  return std::string("VisualCheckResponse(boolValue: ") + (r.boolValue ? "true" : "false") +
         ", reasoning: " + optionalText(r.reasoning) + ", userFacingReason: " + optionalText(r.userFacingReason) +
         ", observedValue: " + optionalText(r.observedValue) +
         ", inconclusive: " + (r.inconclusive ? (*r.inconclusive ? "true" : "false") : "nil") + ")";
}

// A panel at most kTimelinePanelWidth points wide, redrawn when wider.
vision::Image panelOf(const vision::Image& image) {
  constexpr double maxWidth = EngineContext::kTimelinePanelWidth;
  if (!(image.pointWidth > 0) || !(image.pointHeight > 0) || image.pointWidth <= maxWidth) return image;
  const double height = std::max(1.0, maxWidth / image.pointWidth * image.pointHeight);
  cv::Mat pixels;
  cv::resize(image.pixels, pixels, cv::Size(int(maxWidth), std::max(1, int(std::lround(height)))), 0, 0,
             cv::INTER_AREA);
  auto panel = vision::Image::fromPixels(std::move(pixels));
  panel.pointWidth = maxWidth;
  panel.pointHeight = height;
  return panel;
}

constexpr double kBand = 30, kGap = 6;

// Panels side by side under their labels ("-n" ... "-1", "CURRENT" in a green band) on black.
std::optional<vision::Image> composeTimeline(const std::vector<vision::Image>& earlier, const vision::Image& current) {
  std::vector<const vision::Image*> panels;
  for (const auto& image : earlier) panels.push_back(&image);
  panels.push_back(&current);
  double width = 0, tallest = 0, scale = 1;
  for (const auto* panel : panels) {
    width += panel->pointWidth;
    tallest = std::max(tallest, panel->pointHeight);
    if (!panel->empty()) scale = std::max(scale, panel->density());
  }
  width += kGap * double(panels.size() - 1);
  const double height = kBand + tallest;
  const int pixelWidth = int(width * scale), pixelHeight = int(height * scale);
  if (pixelWidth <= 0 || pixelHeight <= 0) return std::nullopt;

  cv::Mat canvas(pixelHeight, pixelWidth, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  double x = 0;
  for (const auto* panel : panels) {
    const cv::Rect place(int(std::lround(x * scale)), int(std::lround(kBand * scale)),
                         int(std::lround(panel->pointWidth * scale)), int(std::lround(panel->pointHeight * scale)));
    const cv::Rect inside = place & cv::Rect(0, 0, pixelWidth, pixelHeight);
    if (!panel->empty() && inside.area() > 0) {
      cv::Mat drawn;
      cv::resize(panel->pixels, drawn, place.size(), 0, 0, cv::INTER_AREA);
      drawn(cv::Rect(0, 0, inside.width, inside.height)).copyTo(canvas(inside));
    }
    x += panel->pointWidth + kGap;
  }
  canvas.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });  // opaque, as Cairo expects

  auto* surface = cairo_image_surface_create_for_data(canvas.data, CAIRO_FORMAT_ARGB32, canvas.cols, canvas.rows,
                                                      int(canvas.step));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  auto* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  auto* layout = pango_cairo_create_layout(cr);
  auto* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  x = 0;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const bool isCurrent = i + 1 == panels.size();
    const std::string label = isCurrent ? "CURRENT" : "-" + std::to_string(panels.size() - 1 - i);
    if (isCurrent) cairo_set_source_rgb(cr, 52 / 255.0, 199 / 255.0, 89 / 255.0);  // system green
    else cairo_set_source_rgb(cr, 0.33, 0.33, 0.33);
    cairo_rectangle(cr, x, 0, panels[i]->pointWidth, kBand);
    cairo_fill(cr);
    pango_layout_set_text(layout, label.c_str(), int(label.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double w = double(logical.width) / PANGO_SCALE, h = double(logical.height) / PANGO_SCALE;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x + (panels[i]->pointWidth - w) / 2, (kBand - h) / 2);
    pango_cairo_show_layout(cr, layout);
    x += panels[i]->pointWidth + kGap;
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  auto image = vision::Image::fromPixels(std::move(canvas));
  image.pointWidth = width;
  image.pointHeight = height;
  return image;
}

}  // namespace

ImagePtr EngineContext::recollectionTimeline(const ImagePtr& current, std::int64_t stepIndex) {
  if (!current) return nullptr;
  auto frames = captureHooks_->recordedFrames();
  // The current step's own frames are not its past.
  while (!frames.empty() && frames.back().stepIndex == stepIndex) frames.pop_back();
  std::erase_if(frames, [](const auto& frame) { return !frame.beforeStep; });
  if (frames.size() > 3) frames.erase(frames.begin(), frames.end() - 3);
  std::vector<vision::Image> earlier;
  for (const auto& frame : frames) {
    const auto bytes = base::readFile(frame.imageFile);
    // Not remembered as the bytes' image: past frames would push the step's own screenshot out.
    auto pixels = bytes ? vision::ImageUtils::reducedImageFromData(*bytes, 1) : std::nullopt;
    if (!pixels) continue;
    earlier.push_back(panelOf(std::move(*pixels)));
  }
  if (earlier.empty()) return nullptr;
  auto timeline = composeTimeline(earlier, panelOf(*current));
  return timeline ? std::make_shared<const vision::Image>(std::move(*timeline)) : nullptr;
}

void EngineContext::cachedVisualCheckResult(bool result, const std::string& condition) {
  update(&EngineStatus::lastAnalysisResult, std::string("[Memory] Cached result: ") + (result ? "true" : "false"));
  update(&EngineStatus::currentAction,
         std::string(result ? "Check passed (cached): '" : "Check FAILED (cached): '") + first(condition, 40) + "'");
}

std::vector<vision::OCRResult> EngineContext::recognizedTexts(const vision::Image& screenshot) {
  try {
    const auto png = vision::ImageUtils::pngData(screenshot);
    if (!png) return {};
    return visionService().recognizeText(*png).second;
  } catch (const std::exception& error) {
    base::log(base::LogLevel::info, base::LogTag::Automation, "VisualCheck", std::string("Text recognition failed: ") + error.what());
    return {};
  }
}

void EngineContext::failUnevaluated(const std::string& subject, const std::string& reason) {
  std::string shortSubject = subject.starts_with("The ") ? subject.substr(4) : subject;
  if (!shortSubject.empty()) shortSubject[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shortSubject[0])));
  update(&EngineStatus::lastAnalysisResult, shortSubject + " could not be evaluated (infrastructure): " + reason);
  base::log(base::LogLevel::info, base::LogTag::Automation, "VisualCheck", shortSubject + " could not be evaluated: " + reason);
  // Said in so many words: the condition was not found false.
  update(&EngineStatus::pendingStepFailureReason, subject + " could not be evaluated (infrastructure): " + reason +
                                                      " This is not evidence the condition was false.");
  throw AutomationError::evaluationUnavailable(reason);
}

VisualCheckOutcome EngineContext::evaluateVisualCheck(const std::string& condition, bool memoryEnabled, bool isOracle,
                                                      bool acceptRememberedFailure, ImagePtr screenshot,
                                                      std::optional<std::int64_t> recollectionStepIndex,
                                                      const base::CancellationToken& token) {
  if (status().lastVisualAssertReasoning) update(&EngineStatus::lastVisualAssertReasoning, std::nullopt);
  if (token.isCancelled()) return VisualCheckOutcome::unavailable(VisualCheckOutcome::kCancelled);

  // The screen: the raw capture serves memory, the timeline and the record; the AI and text
  // recognition see it through the region mask.
  ImagePtr raw = std::move(screenshot);
  if (!raw) {
    raw = settledCheckScreenshot(token);
    if (!raw) {
      update(&EngineStatus::currentAction, "Check UNAVAILABLE: No screenshot available");
      return VisualCheckOutcome::unavailable(VisualCheckOutcome::kNoScreen);
    }
  }
  ImagePtr work = screenRoad_.captureRegionScreenshot(raw, core::RegionOfInterest::all, token);
  if (!work) work = raw;
  const auto key = assertMemoryKey(condition);

  ImagePtr timeline;
  std::optional<std::string> context;
  if (memoryEnabled && !recollectionStepIndex) {
    if (const auto remembered = rememberedVisualCheck(condition, key, isOracle, acceptRememberedFailure, *raw, *work)) {
      return *remembered ? VisualCheckOutcome::passed() : VisualCheckOutcome::failed();
    }
  } else if (recollectionStepIndex) {
    timeline = recollectionTimeline(raw, *recollectionStepIndex);
    if (timeline) update(&EngineStatus::currentAction, "Recollection check: '" + first(condition, 40) + "'");
  }
  if (!timeline) context = visualCheckContext(condition, token);

  const std::string assertion = timeline ? kTimelineQuestion + condition : condition;
  VisualCheckOutcome unavailable = VisualCheckOutcome::unavailable(VisualCheckOutcome::kCancelled);
  const auto response = askVisualCheck(assertion, context, timeline ? *timeline : *work, token, unavailable);
  if (!response) return unavailable;

  const bool holds = response->boolValue;
  reportVisualCheckVerdict(condition, *response, isOracle);
  if (memoryEnabled && !recollectionStepIndex && (holds || acceptRememberedFailure)) {
    visualBrain_->recordAssert(key, condition, holds, raw.get(), raw->pointWidth, raw->pointHeight);
  }
  return holds ? VisualCheckOutcome::passed() : VisualCheckOutcome::failed();
}

// The screen after the post-tap pause, for a check that was given none.
ImagePtr EngineContext::settledCheckScreenshot(const base::CancellationToken& token) {
  const platform::DelayConfiguration balanced;
  const auto& delays = dependencies_.delays ? *dependencies_.delays : balanced;
  const double settle = std::isfinite(delays.postTapDelay) ? std::clamp(delays.postTapDelay, 0.0, 60.0) : 0.0;
  (void)clock_->sleepFor(std::chrono::milliseconds(std::llround(settle * 1000)), token);  // cut short: go on
  const CaptureCauseScope cause(CaptureCause::check);
  return screenRoad_.captureScreenshot(token);
}

// A remembered verdict that still matches the screen, its status texts shown; a remembered
// false answers only when the caller accepts it. Nothing while an oracle's replayed taps await
// their re-check, since the screen they led to may be wrong.
std::optional<bool> EngineContext::rememberedVisualCheck(const std::string& condition, const std::string& key,
                                                         bool isOracle, bool acceptRememberedFailure,
                                                         const vision::Image& raw, const vision::Image& work) {
  inbox_.drain();  // verdicts of re-checks that arrived meanwhile
  const bool stale = !bookkeeping_->pendingTapInvalidations.empty() || tapMemoryValidation_->hasTapValidationsInFlight();
  if (isOracle && stale) return std::nullopt;
  const auto memory = visualBrain_->loadAssert(key, raw.pointWidth, raw.pointHeight);
  if (!memory) return std::nullopt;
  // Without a quoted text the recall reads no line, so recognition would be wasted.
  const auto literal = core::StringProcessor::extractQuotedText(condition);
  const auto texts = literal ? recognizedTexts(work) : std::vector<vision::OCRResult>{};
  const auto verdict = visualBrain_->recallAssert(*memory, raw, literal, texts);
  if (!verdict || !(*verdict || acceptRememberedFailure)) return std::nullopt;
  cachedVisualCheckResult(*verdict, condition);
  return *verdict;
}

// What goes beside the screen: the inventory item an ordinal condition names, if the inventory
// has it; the status text says which the check is about.
std::optional<std::string> EngineContext::visualCheckContext(const std::string& condition,
                                                             const base::CancellationToken& token) {
  std::optional<std::string> context;
  auto& inventory = collectionInventoryService();
  if (inventory.isEnabled && inventory.hasOrdinalTarget(condition)) {
    if (const auto item = inventory.ordinalItem(condition, token)) {
      context = inventoryContext(*item);
      update(&EngineStatus::currentAction,
             "Checking inventory item #" + std::to_string(item->index) + ": '" + first(condition, 30) + "'");
    }
  }
  if (!context) update(&EngineStatus::currentAction, "Checking: '" + condition + "'");
  return context;
}

// The AI's verdict, with pauses of 1 and 2 seconds between attempts on transient failures. When
// none comes, `unavailable` says why and nothing is returned.
std::optional<inference::VisualCheckResponse> EngineContext::askVisualCheck(const std::string& assertion,
                                                                            const std::optional<std::string>& context,
                                                                            const vision::Image& image,
                                                                            const base::CancellationToken& token,
                                                                            VisualCheckOutcome& unavailable) {
  const auto platform = targetIsAndroid() ? inference::InferencePlatform::android : inference::InferencePlatform::iOS;
  for (int attempt = 0;; ++attempt) {
    try {
      if (!dependencies_.inference) throw Error("no inference client");
      return dependencies_.inference->visualCheck(assertion, context, &image, platform, /*reportValue=*/false,
                                                  /*allowInconclusive=*/false, token);
    } catch (const std::exception& error) {
      if (isTransientNetworkError(error) && attempt != AIRequests::kMaxAttempts - 1) {
        (void)clock_->sleepFor(std::chrono::seconds(attempt + 1), token);  // cut short: counts as waited
        continue;
      }
      update(&EngineStatus::lastAnalysisResult, std::string("Error: ") + error.what());
      update(&EngineStatus::lastAnalysisResult, "Failed to retrieve a visual check response");
      update(&EngineStatus::currentAction, "Check UNAVAILABLE: AI could not analyze the screen");
      if (token.isCancelled()) {
        unavailable = VisualCheckOutcome::unavailable(VisualCheckOutcome::kCancelled);
        return std::nullopt;
      }
      noteAIUnavailable(error);
      const bool unasked = !dependencies_.inference || couldNotBeAsked(error);
      unavailable = VisualCheckOutcome::unavailable(unasked ? *bookkeeping_->aiUnavailableReason
                                                            : std::string(VisualCheckOutcome::kNoAnswer));
      return std::nullopt;
    }
  }
}

// The AI's verdict in the status texts; a false one leaves the step its failure reason, and a
// true one of an oracle confirms the replayed taps.
void EngineContext::reportVisualCheckVerdict(const std::string& condition,
                                             const inference::VisualCheckResponse& response, bool isOracle) {
  const bool holds = response.boolValue;
  const std::string label = "visualCheck: '" + first(condition, 50) + "'";
  update(&EngineStatus::lastAnalysisResult, "[" + ai_->sourceTag() + "] " + label +
                                                "\nVisual Assertion: " + (holds ? "true" : "false") +
                                                "\nReasoning: " + response.reasoning.value_or("N/A"));
  update(&EngineStatus::lastVisualAssertReasoning, response.reasoning);
  if (!holds) {
    const auto userFacing = response.userFacingReason ? std::string(base::trimmed(*response.userFacingReason)) : "";
    setPendingStepFailure(!userFacing.empty() ? userFacing : response.reasoning.value_or(""));
  }
  const std::string reason = response.reasoning ? first(*response.reasoning, 100) : "No reasoning provided";
  if (holds && isOracle) settleTapValidationSequence();
  update(&EngineStatus::lastAnalysisResult, debugDump(response));
  update(&EngineStatus::currentAction,
         std::string(holds ? "Check passed: '" : "Check FAILED: '") + first(condition, 40) + "' - " + reason);
}

}  // namespace quarnel::automation
