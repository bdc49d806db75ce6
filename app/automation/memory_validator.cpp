// The re-check of remembered taps and list bounds: admission, the annotated images, the AI call
// on a thread of its own and the verdict applied to visual memory.
#include "app/automation/memory_validator.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/automation/visual_brain_service.hpp"
#include "app/automation/visual_memory_records.hpp"
#include "app/inference/inference_client.hpp"
#include "app/vision/text_utils.hpp"
#include "base/error.hpp"

namespace quarnel::automation {
namespace {

// Sent exactly as they stand, blank runs and dashes included.
constexpr std::string_view kTapPromptHead = R"PROMPT(The colored corner brackets marked on this UI screenshot frame the exact spot a tap will land. A tap is a SINGLE POINT — the dead CENTER of the bracketed box — not a fingertip-wide smudge. The brackets are a post-hoc TRANSLUCENT OVERLAY ANNOTATION painted on top of the screenshot; they are not part of the UI. They sit only at the four corners, so the framed element's text glyphs, button shapes, and icons stay fully visible between them. Ignore the bracket strokes themselves; judge only what they frame.

Question: would a single-point tap at the CENTER of the bracketed box land SOLIDLY on the ")PROMPT";

// Opens with the quote that closes the description. Its three answers are the ones run handles:
// TRUE and FALSE decide the verdict, while INCONCLUSIVE sets the inconclusive field and leaves the
// remembered tap as it is. A change to the set of answers needs a matching change in run.
constexpr std::string_view kTapPromptTail = R"PROMPT(" and activate it?

What "SOLIDLY" means — this is the whole test:
- The element you would press must sit SOLIDLY inside the brackets: its pressable   body runs through the MIDDLE of the framed box, over the box's center point.
- You do NOT need the center dead-on the element's own centroid — a few pixels off   is fine — but the element's body must clearly occupy the middle of the box.
- If the element only GRAZES a corner or edge of the box, or the box's center sits   on background / empty space / a gap / a thin sub-feature (e.g. an underline or a   1px border) while the element's body is OUTSIDE the box, that is a MISS → FALSE,   even though the brackets technically touch the element. "It touches a hairline"   is NOT "it's a hit."

Answer one of THREE ways:
• TRUE — you can positively see the element sits SOLIDLY in the box (per above).
• FALSE — the box center is on the WRONG thing: a different control, empty space /   background, a gap, or only an edge/hairline of the target while its body is   outside the box — OR a named visual feature is genuinely absent even though its   area is fully in frame. ALSO answer FALSE whenever the overlap is marginal,   partial, or you are simply not confident it is a SOLID hit. A validated tap is   cached and recalled on every future run, so never hand out a TRUE you are unsure   of — discarding a doubtful tap is free, the next run just re-detects.
• INCONCLUSIVE (set the `inconclusive` field to true) — ONLY when you cannot SEE   enough to judge: the disambiguating label is cropped off-frame, the row/column   identity can't be read from what's shown, or the description is positional/  ordinal and its reference frame is out of frame (see the POSITIONAL rule below).   This is for MISSING CONTEXT, not weak overlap. A weak-but-visible overlap is a   decision you CAN make → that's FALSE, not inconclusive.

POSITIONAL / ORDINAL descriptions — a special case of missing context:
If the description identifies the target by its POSITION or ORDER within a container — ordinals like "first / second / third / last item", or relational anchors like "the row below X" / "next to Y" — you may answer TRUE only when the REFERENCE FRAME needed to verify that position is itself visible in this image: you can see the start of the list (or the named anchor element) and count/track your way to the bracketed element. This screenshot is a CROP, so the list's beginning is often out of frame. When it is, you cannot verify the position no matter how plausible the bracketed element looks — list rows are self-similar, and "looks like an item in a list" is NOT proof it is the SECOND item. That is MISSING CONTEXT → INCONCLUSIVE, not TRUE and not FALSE.

STEP 1 — Does the description name a specific visual feature?
Visual-feature words include: "icon", "glyph", "X", "checkmark", "magnifier", "image", "picture", "logo", "avatar", "thumbnail", "arrow", "caret", "chevron", "pencil", "trash", "gear", "shape", or any concrete drawn-symbol noun like "car", "lock", "heart", "star", "envelope", etc. used as a visual subject.

If YES (description names a visual feature):
- The named feature MUST be VISIBLY DRAWN over the box center, not just touching a   corner. Text labels DO NOT count as proof a visual feature exists.
- "car icon button" requires an actual car-shaped icon solidly in the box. A text   label "Driving" is NOT sufficient — words are not features. Reply false even if   you can semantically guess what icon "should" be there.
- "X close button" requires an actual X glyph solidly in the box.
- If the box is FULLY visible and the named visual feature is not drawn solidly in   it, reply false. If the box is clipped at an image edge so you cannot see all of   it, answer inconclusive instead.

If NO (description is about an element identified by its label/role/text):
- Reply true when the box center sits solidly on a clickable part of the matching   element: its body, its text label, its fill. Tapping a button's own text label   still presses the button. A pill labelled "Location Services is Off" matches   "Location Services button" — but the box must sit solidly on that pill, not just   graze its rim.

Worked examples:
- description="Location Services button", box center solidly on the "Services" text   of a pill labelled "Location Services is Off" → TRUE (no visual feature; center   on the button body).
- description="I'm already a member link", box center on the photo background just   BELOW the underline of the link, the link's text grazing only the box's top edge   → FALSE (the tap point misses the link body; a hairline graze is not a hit).
- description="car icon button", box framing text "Driving" with NO car icon drawn   in it → FALSE (visual feature absent; text is not proof).
- description="car icon button", a car-shaped icon solidly in the box, offset a few   pixels from dead-center → TRUE (the tap point lands on the icon).
- description="X close button", an X glyph solidly inside the box → TRUE.
- description="second item in the list", box center solidly on a list row, but the   top of the list is cropped out of frame so you cannot count from the first item   → INCONCLUSIVE (a plausible-looking row is not proof of its position; the   ordinal cannot be verified from this crop).
- description="second item in the list", the list's first item IS visible in   frame and the bracketed row is the one directly after it → TRUE (you counted   from a visible reference frame, not guessed).

When two distinct controls are both solidly framed and you cannot tell which was meant, answer INCONCLUSIVE (missing context). But a marginal / edge-only overlap is NOT inconclusive — it is FALSE.)PROMPT";

constexpr std::string_view kScrollPromptHead = R"PROMPT(The colored rectangle outlined on this UI screenshot is a region that was recorded as the ")PROMPT";

// Stands between two uses of the description, so it starts with a closing quote and ends with an
// opening one.
constexpr std::string_view kScrollPromptMiddle = R"PROMPT(" — the scrollable list or picker the user wants to scroll through. The rectangle is a post-hoc TRANSLUCENT OVERLAY ANNOTATION painted on top of the screenshot — it is not part of the UI. The pixels underneath remain visible; read the UI through the rectangle.

Question: does the outlined region enclose the ")PROMPT";

// Offers TRUE and FALSE alone, in step with run, which allows an inconclusive answer for taps
// only. Doubt is answered FALSE here, and that makes applyVerdict forget the bounds.
constexpr std::string_view kScrollPromptTail = R"PROMPT(" — the correct scrollable list or picker, and not a different list / column / element?

Reply TRUE when:
- The outlined region covers the list, picker, or column whose visible   contents match the description. Look at the row values, column header,   unit suffix, or surrounding label to confirm.
- For wheel / drum pickers (multiple parallel scrolling columns side by   side), the outlined column's visible values must match the description's   units or items. E.g. description="inches list" → the outlined column must   show inch values (rows ending in "in" or short digit labels appearing in   the inches column), NOT feet values ("ft").
- Small offsets between the rectangle's edges and the list's exact pixel   bounds are NOT a reason to reply false. The check is semantic — is this   the right list? — not pixel-perfect framing.

Reply FALSE when:
- The outlined region covers a DIFFERENT list, column, or picker than what   the description names. The most common error case is side-by-side pickers   where the outline landed on the neighbouring column. Read column headers   and unit suffixes (ft vs in, lb vs kg, hour vs minute, month vs day) to   disambiguate. If the description says "inches" but the outlined column   clearly shows feet values, reply FALSE — the bounds are wrong.
- The outlined region covers a static label, button, header, or any   non-scrollable element instead of an actual scrollable list / picker.
- The outlined region is in a completely wrong area of the screen (e.g.   the description names a list in a sheet, but the outline is over the   navigation bar).

When uncertain — e.g. the description is ambiguous and multiple lists could plausibly match — reply FALSE. Re-detection is cheap; trusting wrong scroll bounds means every future run of this test scrolls the wrong column.)PROMPT";


using ImageRef = std::shared_ptr<const vision::Image>;

// The image redrawn at one pixel per point, `width` x `height` pixels.
std::optional<vision::Image> bitmapOf(const vision::Image& image, int width, int height) {
  if (image.empty() || width < 1 || height < 1) return std::nullopt;
  cv::Mat pixels;
  if (image.pixelWidth() == width && image.pixelHeight() == height) {
    // Plain assignment of a cv::Mat shares its pixels. Without the clone the annotation would be
    // painted into the caller's image.
    pixels = image.pixels.clone();
  } else {
    // INTER_AREA averages the source pixels that fall under a target pixel, so going from 3 pixels
    // per point to 1 blends thin lines and small text instead of skipping rows.
    cv::resize(image.pixels, pixels, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  }
  // paint walks the canvas as cv::Vec4b, so pixels that are not four channels of 8 bits are
  // refused before it can misread them.
  if (pixels.type() != CV_8UC4) return std::nullopt;
  return vision::Image::fromPixels(std::move(pixels));
}

// Paints the coverage `mask` (0 to 255) over the canvas in the colour at `alpha`, on the
// canvas's straight-alpha BGRA pixels.
void paint(cv::Mat& canvas, const cv::Mat& mask, const vision::RgbaColor& color, double alpha) {
  // The canvas stores blue first, so the colour's parts are put in reverse order and scaled from 0
  // to 1 up to 0 to 255.
  const double bgr[3] = {color.blue * 255, color.green * 255, color.red * 255};
  for (int row = 0; row < canvas.rows; ++row) {
    auto* pixel = canvas.ptr<cv::Vec4b>(row);
    const auto* cover = mask.ptr<std::uint8_t>(row);
    for (int col = 0; col < canvas.cols; ++col) {
      if (cover[col] == 0) continue;
      // Coverage scales the opacity, which keeps antialiased edges soft: at alpha 0.9 a pixel
      // covered by 128 is painted at 0.9 * 128 / 255, about 0.45.
      const double a = alpha * cover[col] / 255.0;
      for (int c = 0; c < 3; ++c) pixel[col][c] = cv::saturate_cast<std::uint8_t>(bgr[c] * a + pixel[col][c] * (1 - a));
      // An opaque pixel stays at 255, since 255 * a + 255 * (1 - a) is 255. A fully clear one
      // painted at 0.45 ends at 115.
      pixel[col][3] = cv::saturate_cast<std::uint8_t>(255 * a + pixel[col][3] * (1 - a));
    }
  }
}

// One stroke of the shape in `mask` with a black shadow of blur 5 at 0.9 under it, the whole at
// `alpha`, as the annotations draw it.
void strokeWithShadow(cv::Mat& canvas, const cv::Mat& mask, const vision::RgbaColor& color, double alpha) {
  cv::Mat shadow;
  // A blur radius of 5 points spreads like a Gaussian of half that deviation.
  cv::GaussianBlur(mask, shadow, cv::Size(0, 0), 2.5);
  // The shadow goes down first, so the stroke covers its middle and the blurred rim stays visible
  // around it. With the 0.9 used for taps, the shadow's opacity is at most 0.9 * 0.9 = 0.81.
  paint(canvas, shadow, {0, 0, 0, 1}, alpha * 0.9);
  paint(canvas, mask, color, alpha);
}

// Coordinates go to OpenCV in sixteenths of a pixel. polylines and fillPoly must be given this
// same number as their shift, or the shapes would come out at the wrong scale.
constexpr int kSubpixelBits = 4;
cv::Point fixedPoint(double x, double y) {
  // For example 10.3 becomes lround(164.8) = 165, which OpenCV reads back as 165 / 16 = 10.3125.
  return {int(std::lround(x * (1 << kSubpixelBits))), int(std::lround(y * (1 << kSubpixelBits)))};
}

}  // namespace

// What one check carries from schedule through its own thread to the store's strand. It is handed
// on, not worked on by two at once: schedule fills it in before the thread starts, and run sets
// the outcome before posting, so its fields need no lock.
struct MemoryValidationService::Check {
  Kind kind = Kind::tap;
  std::string key;
  std::string description;
  vision::Image annotated;
  core::TargetPlatform platform = core::TargetPlatform::iOS;
  // Copied from the books on admission, so a later setVisualCheckRunner does not reach a check
  // already under way.
  VisualCheckRunner runner;
  VisualBrainService::StrandPost toStore;  // the store's strand, where the verdict is applied
  DeviceSize resolution;
  // The record's date as found when the check was scheduled. applyVerdict compares it with the
  // date held then, to tell whether the record is still the one that was checked.
  std::optional<base::Date> recordedAt;
  Finished finished;
  // The outcome, set on the check's thread before it is handed over.
  std::optional<std::string> reason;
  std::optional<bool> rejected;  // none: nothing was decided
};

// Shared by the service, its check threads and the tasks waiting on the store's strand. Such a
// task can outlast the service, so it holds the books through a shared_ptr and does not go through
// the service. The mutex guards the other fields.
struct MemoryValidationService::Books {
  std::mutex mutex;
  std::condition_variable changed;
  VisualCheckRunner runner;
  // Holds keys of taps and of lists alike, so one key has at most one check in flight whatever its
  // kind, and kMaxInFlight limits both kinds together.
  std::set<std::string> inFlight;
  std::set<std::string> inFlightTapKeys;
  std::size_t asking = 0;     // admitted checks still on their own thread
  std::size_t unsettled = 0;  // admitted checks whose verdict is neither applied nor dropped

  // The key's check is over: it leaves the sets, and a waiter hears of it.
  void settle(const Check& check) {
    // For a check whose verdict is not applied. It frees the key and counts the check as settled,
    // which applyVerdict does in two steps of its own, so a check must go through just one of them
    // or unsettled would drop twice.
    std::lock_guard lock(mutex);
    inFlight.erase(check.key);
    if (check.kind == Kind::tap) inFlightTapKeys.erase(check.key);
    --unsettled;
    changed.notify_all();
  }
  void handedOver() {
    std::lock_guard lock(mutex);
    --asking;
    changed.notify_all();
  }
};

MemoryValidationService::MemoryValidationService(VisualCheckRunner runner) : books_(std::make_shared<Books>()) {
  books_->runner = std::move(runner);
}

// run uses the service through `this`, so its threads must have ended before the members go.
// Verdicts already posted to a store's strand are not waited for.
MemoryValidationService::~MemoryValidationService() { tasks_.joinAll(); }

MemoryValidationService::VisualCheckRunner MemoryValidationService::defaultRunner(
    std::shared_ptr<inference::InferenceClient> client) {
  return [client = std::move(client)](const std::string& prompt, const vision::Image& image,
                                      core::TargetPlatform platform, bool allowInconclusive) {
    // A missing client shows only when a check runs. run catches the throw, and the check ends as
    // skipped with this text as its reason.
    if (!client) throw Error("No inference client to validate visual memory with.");
    // Whatever is not android goes to the client as iOS.
    const auto target = platform == core::TargetPlatform::android ? inference::InferencePlatform::android
                                                                  : inference::InferencePlatform::iOS;
    return client->visualCheck(prompt, std::nullopt, &image, target, /*reportValue=*/false, allowInconclusive);
  };
}

void MemoryValidationService::setVisualCheckRunner(VisualCheckRunner runner) {
  // schedule copies the runner under the same lock while it admits a check, possibly from another
  // thread.
  std::lock_guard lock(books_->mutex);
  books_->runner = std::move(runner);
}

std::string MemoryValidationService::tapPrompt(std::string_view description) {
  std::string prompt(kTapPromptHead);
  // The head ends with an opening quote and the tail starts with the closing one, so the
  // description goes in without quotes: Log in gives: SOLIDLY on the "Log in" and activate it?
  prompt.append(description).append(kTapPromptTail);
  return prompt;
}

std::string MemoryValidationService::scrollListPrompt(std::string_view description) {
  std::string prompt(kScrollPromptHead);
  prompt.append(description).append(kScrollPromptMiddle).append(description).append(kScrollPromptTail);
  return prompt;
}

// --- Annotation ------------------------------------------------------------------------------

std::optional<vision::Image> MemoryValidationService::cropImage(const vision::Image& image,
                                                                const base::NormalizedRect& points) {
  if (image.empty() || image.pointWidth <= 0 || image.pointHeight <= 0) return std::nullopt;
  // Pixels per point on each axis. An image of 1170 x 2532 pixels for 390 x 844 points gives 3 on
  // both, so a region 360 points high starting at 100 covers pixel rows 300 to 1380.
  const double sx = image.pixelWidth() / image.pointWidth, sy = image.pixelHeight() / image.pointHeight;
  const double left = std::max(0.0, points.x * sx), top = std::max(0.0, points.y * sy);
  const double right = std::min<double>(image.pixelWidth(), (points.x + points.width) * sx);
  const double bottom = std::min<double>(image.pixelHeight(), (points.y + points.height) * sy);
  // Rounds outwards, so that a pixel touched only in part is still included: rows 300.6 to 1380.6
  // become 300 to 1381.
  const cv::Rect rect(int(std::floor(left)), int(std::floor(top)), int(std::ceil(right) - std::floor(left)),
                      int(std::ceil(bottom) - std::floor(top)));
  // A region wholly outside the image ends up with right <= left or bottom <= top after the
  // clamping above. Written as negations, the tests also refuse NaN.
  if (!(right > left) || !(bottom > top) || rect.width <= 0 || rect.height <= 0) return std::nullopt;
  vision::Image out;
  // The intersection keeps the region inside the matrix, as OpenCV demands, and the clone gives
  // the crop pixels of its own.
  out.pixels = image.pixels(rect & cv::Rect(0, 0, image.pixelWidth(), image.pixelHeight())).clone();
  if (out.pixels.empty()) return std::nullopt;
  // The size in points follows from the pixels really taken, not from the size asked for, so the
  // scale stays exact after rounding: 1081 rows at 3 per point are 360.33 points.
  out.pointWidth = out.pixels.cols / sx;
  out.pointHeight = out.pixels.rows / sy;
  return out;
}

vision::RgbaColor MemoryValidationService::annotationColor(const vision::Image& image) {
  // Grey stands in when there is no average and red when nothing contrasts with it, so the caller
  // gets a colour in either case.
  const auto average = vision::ColorUtils::averageColor(image).value_or(vision::RgbaColor{0.5, 0.5, 0.5, 1});
  auto color = vision::ColorUtils::contrastingColor(average).value_or(vision::RgbaColor{1, 0, 0, 1});
  // paint takes its opacity from a separate argument and does not read this one.
  color.alpha = 1;
  return color;
}

// Shows the model a full-width band around the tap with four corner brackets centred on the tap
// point. x and y are fractions of the screen, and the drawing is done at one pixel per point, so
// lengths in points are lengths on the canvas.
std::optional<vision::Image> MemoryValidationService::annotateTap(const vision::Image& image, double x, double y,
                                                                  double bandHeight) {
  const double W = image.pointWidth, H = image.pointHeight;
  if (image.empty() || !(W > 0) || !(H > 0)) return std::nullopt;
  const double b = std::min(H, bandHeight);
  // Centres the band on the tap and then holds it inside the screen. With a height of 800 and a
  // band of 300, y = 0.5 gives top 250 and the tap lies 150 down the band; y = 0.95 would give
  // 610, is held at 500, and the tap lies at 260.
  const double top = std::max(0.0, std::min(y * H - b / 2, H - b));
  const auto band = cropImage(image, {0, top, W, b});
  if (!band) return std::nullopt;
  // The colour is chosen against the band, not the whole screenshot, because the band is what the
  // brackets have to stand out from.
  const auto color = annotationColor(*band);
  auto canvas = bitmapOf(*band, int(W), int(b));
  if (!canvas) return std::nullopt;

  // h is half the side of the bracketed box and a the length of a bracket's arm. A screen 400
  // points wide gives h = 22 and a = 8.8. Both come from the width, also for the vertical
  // direction, which keeps the box square.
  const double cx = x * W, cy = y * H - top, h = 0.055 * W, a = 0.4 * h;
  const double left = cx - h, right = cx + h, upper = cy - h, lower = cy + h;
  // Each corner is an open path of three points, arm end, corner, arm end. The false given to
  // polylines leaves it open; closed, a slanting line would join the arm ends and cover part of
  // what is framed.
  const std::vector<std::vector<cv::Point>> corners{
      {fixedPoint(left, upper + a), fixedPoint(left, upper), fixedPoint(left + a, upper)},
      {fixedPoint(right - a, upper), fixedPoint(right, upper), fixedPoint(right, upper + a)},
      {fixedPoint(right, lower - a), fixedPoint(right, lower), fixedPoint(right - a, lower)},
      {fixedPoint(left + a, lower), fixedPoint(left, lower), fixedPoint(left, lower - a)},
  };
  cv::Mat mask = cv::Mat::zeros(canvas->pixels.size(), CV_8U);
  // Thick OpenCV lines end and join round, as round caps draw them.
  cv::polylines(mask, corners, false, cv::Scalar(255), 6, cv::LINE_AA, kSubpixelBits);
  // Painting twice makes the translucent stroke nearly solid: at 0.9 one pass lets 0.1 of what is
  // below through and two let 0.01, even before the shadow is counted.
  for (int pass = 0; pass < 2; ++pass) strokeWithShadow(canvas->pixels, mask, color, 0.9);
  return canvas;
}

std::optional<vision::Image> MemoryValidationService::annotateScrollList(const vision::Image& image, double x, double y,
                                                                         double width, double height) {
  const double W = image.pointWidth, H = image.pointHeight;
  // A size between 0 and 1 point would truncate to a canvas without pixels, hence the tests on the
  // truncated values as well.
  if (image.empty() || !(W > 0) || !(H > 0) || int(W) < 1 || int(H) < 1) return std::nullopt;
  const auto color = annotationColor(image);
  auto canvas = bitmapOf(image, int(W), int(H));
  if (!canvas) return std::nullopt;
  // A stroke of width 8 centred on the rectangle's edge, square at the corners.
  constexpr double half = 4;
  // Edges of the list in points, which are also canvas pixels. Bounds of {0, 0.2, 1, 0.6} on 400 x
  // 800 give left 0, upper 160, right 400 and lower 640.
  const double left = x * W, upper = y * H, right = (x + width) * W, lower = (y + height) * H;
  cv::Mat mask = cv::Mat::zeros(canvas->pixels.size(), CV_8U);
  const auto box = [](double l, double t, double r, double b) {
    return std::vector<cv::Point>{fixedPoint(l, t), fixedPoint(r, t), fixedPoint(r, b), fixedPoint(l, b)};
  };
  // The outline is made as a filled outer box with an inner one cut out, which gives the square
  // corners that a thick line would round off. In the example the outer box runs from -4 to 404
  // across, and the parts beyond the canvas are clipped.
  cv::fillPoly(mask, std::vector{box(left - half, upper - half, right + half, lower + half)}, cv::Scalar(255),
               cv::LINE_AA, kSubpixelBits);
  // A list no more than 8 points wide or high has no inside left between the strokes. Its mask
  // stays filled, since the inner box would be empty or turned inside out.
  if (right - left > 2 * half && lower - upper > 2 * half) {
    cv::fillPoly(mask, std::vector{box(left + half, upper + half, right - half, lower - half)}, cv::Scalar(0),
                 cv::LINE_AA, kSubpixelBits);
  }
  // Two passes at 0.75 let 0.25 * 0.25 = 0.0625 of the picture through the stroke, so it is a
  // little more see-through than the tap's brackets.
  for (int pass = 0; pass < 2; ++pass) strokeWithShadow(canvas->pixels, mask, color, 0.75);
  return canvas;
}

// --- Scheduling ------------------------------------------------------------------------------

void MemoryValidationService::validateTapMemory(const std::string& actionKey, const std::string& description,
                                                const ImageRef& screenshot, VisualBrainService& store,
                                                const base::NormalizedPoint& tapPoint, const DeviceSize& resolution,
                                                core::TargetPlatform platform, Started started, Finished finished) {
  // The tap and list entries differ only in their kind and in how they annotate. schedule calls
  // the annotation before it returns, on the caller's thread.
  schedule(
      Kind::tap, actionKey, description, screenshot, store,
      [x = tapPoint.x, y = tapPoint.y](const vision::Image& image) { return annotateTap(image, x, y); }, resolution,
      platform, std::move(started), std::move(finished));
}

void MemoryValidationService::validateScrollListMemory(const std::string& listKey, const std::string& description,
                                                       const ImageRef& screenshot, VisualBrainService& store,
                                                       const base::NormalizedRect& listBounds,
                                                       const DeviceSize& resolution, core::TargetPlatform platform,
                                                       Started started, Finished finished) {
  schedule(
      Kind::scrollList, listKey, description, screenshot, store,
      [listBounds](const vision::Image& image) {
        return annotateScrollList(image, listBounds.x, listBounds.y, listBounds.width, listBounds.height);
      },
      resolution, platform, std::move(started), std::move(finished));
}

namespace {

// Looks the record up by key and screen size, as the later forget and mark calls do. With no
// record the result is none, so a dated record that is deleted during the check no longer matches.
std::optional<base::Date> recordedAtOf(VisualBrainService& store, bool tap, const std::string& key,
                                       const DeviceSize& size) {
  if (tap) {
    if (auto record = store.loadAction(key, size.width, size.height)) return record->recordedAt;
  } else if (auto record = store.loadScrollBounds(key, size.width, size.height)) {
    return record->recordedAt;
  }
  return std::nullopt;
}

}  // namespace

// Checks admission, draws the annotation, admits the key under the lock and starts the thread. It
// reads the store directly, so it belongs on the store's strand; the model is asked on the check's
// own thread, and the caller does not wait for it.
void MemoryValidationService::schedule(Kind kind, const std::string& key, const std::string& description,
                                       const ImageRef& screenshot, VisualBrainService& store,
                                       const std::function<std::optional<vision::Image>(const vision::Image&)>& annotate,
                                       const DeviceSize& resolution, core::TargetPlatform platform, Started started,
                                       Finished finished) {
  const auto refuse = [&](std::string_view reason) {
    if (finished) finished(MemoryValidationVerdict::skipped, std::string(reason));
  };
  auto& books = *books_;
  // Reads the in-flight keys without locking, so callers must hold the books' mutex. The duplicate
  // test comes first: a key already in flight is reported as such even when the queue is full.
  const auto refusal = [&]() -> std::optional<std::string_view> {
    if (books.inFlight.count(key)) return kAlreadyValidating;
    if (books.inFlight.size() >= kMaxInFlight) return kQueueFull;
    return std::nullopt;
  };
  if (!screenshot) return refuse(kNoScreenshot);
  // The answer is carried out of the locked block, because finished is the caller's code. It may
  // ask the service something, and the mutex cannot be locked twice by one thread.
  std::optional<std::string_view> refused;
  {
    std::lock_guard lock(books.mutex);
    refused = refusal();
  }
  // Refusing here spares the drawing for a check that would not be admitted. finished hears of it
  // before schedule returns, on the caller's thread.
  if (refused) return refuse(*refused);
  auto annotated = annotate(*screenshot);
  if (!annotated) return refuse(kAnnotatorFailed);

  auto check = std::make_shared<Check>();
  check->kind = kind;
  check->key = key;
  check->description = description;
  check->platform = platform;
  // The check's thread does not touch the store itself. It gets only this way of posting to the
  // strand, and the record's date is read below while still on the caller's side.
  check->toStore = store.strandPost();
  check->resolution = resolution;
  check->recordedAt = recordedAtOf(store, kind == Kind::tap, key, resolution);
  check->finished = std::move(finished);
  {
    std::lock_guard lock(books.mutex);
    // Scheduling is meant for one strand; a caller elsewhere that got in meanwhile wins.
    refused = refusal();
    if (!refused) {
      // The test and the insertion share one lock, so two callers cannot both admit the same key
      // or pass the limit together. From here on the check has to be settled once, or its key
      // stays blocked and waitUntilIdle does not return.
      books.inFlight.insert(key);
      if (kind == Kind::tap) books.inFlightTapKeys.insert(key);
      ++books.asking;
      ++books.unsettled;
      check->runner = books.runner;
    }
  }
  if (refused) return refuse(*refused);
  // Called before the thread exists, so started comes ahead of the finished call for this check.
  if (started) started(std::make_shared<const vision::Image>(*annotated));
  check->annotated = std::move(*annotated);
  tasks_.spawn([this, check] { run(check); });
}

void MemoryValidationService::run(const std::shared_ptr<Check>& check) {
  const bool tap = check->kind == Kind::tap;
  try {
    // Thrown inside the try on purpose: a missing runner ends like a failed call, as a skipped
    // verdict with the message as its reason.
    if (!check->runner) throw Error("No visual check to validate visual memory with.");
    const auto prompt = tap ? tapPrompt(check->description) : scrollListPrompt(check->description);
    const auto response = check->runner(prompt, check->annotated, check->platform, /*allowInconclusive=*/tap);
    // rejected stays unset here, so the verdict is skipped and the remembered tap is neither
    // confirmed nor forgotten. The fixed reason replaces the model's own wording.
    if (tap && response.inconclusive == true) {
      check->reason = std::string(kInsufficientContext);
    } else {
      check->reason = response.reasoning;
      // An answer of true means the memory holds, so it gives rejected = false and, in
      // applyVerdict, valid.
      check->rejected = !response.boolValue;
    }
  } catch (const std::exception& error) {
    // Failures of the call, such as a lost connection, decide nothing about the memory: rejected
    // is still unset.
    check->reason = error.what();
  }
  // The image has served its purpose, and the check may still wait a while for the strand to
  // drain.
  check->annotated = {};

  // The verdict goes to the store's strand. A task the strand drops unrun (its owner went away
  // before the next drain) still takes its key out of the books.
  struct Settlement {
    Settlement(std::shared_ptr<Books> books, std::shared_ptr<Check> check)
        : books(std::move(books)), check(std::move(check)) {}
    // A copy would settle the same check a second time when destroyed. The task shares one
    // Settlement through a shared_ptr, so copies of the task itself do no harm.
    Settlement(const Settlement&) = delete;
    Settlement& operator=(const Settlement&) = delete;
    ~Settlement() {
      if (!done) books->settle(*check);
    }
    std::shared_ptr<Books> books;
    std::shared_ptr<Check> check;
    bool done = false;
  };
  auto settlement = std::make_shared<Settlement>(books_, check);
  const bool taken = check->toStore && check->toStore([settlement](VisualBrainService& store) {
    // Set before the verdict is applied, since applyVerdict does the counting from here on and the
    // destructor must not settle the check again.
    settlement->done = true;
    applyVerdict(*settlement->books, *settlement->check, &store);
  });
  if (!taken) {
    // No store to act on: the verdict changes no memory, and the caller still hears it.
    settlement->done = true;
    applyVerdict(*books_, *check, nullptr);
  }
  // Gives up this thread's hold before the handover is counted. If the strand has already dropped
  // the task, the key is freed here, ahead of waking those in waitUntilHandedOver; otherwise the
  // task alone decides when that happens.
  settlement.reset();
  books_->handedOver();
}

void MemoryValidationService::applyVerdict(Books& books, Check& check, VisualBrainService* store) {
  const bool tap = check.kind == Kind::tap;
  {
    std::lock_guard lock(books.mutex);
    // The key is freed before finished is called, so the callback can schedule the same key again
    // without being told that it is already being validated.
    books.inFlight.erase(check.key);
    if (tap) books.inFlightTapKeys.erase(check.key);
  }
  // Memory changes only for the record the check looked at: one recorded anew, deleted or
  // created meanwhile is left alone.
  if (store && check.rejected) {
    const auto& size = check.resolution;
    // If the record was dated 10:00 at scheduling and a new one from 10:05 has replaced it, the
    // dates differ and a rejection does not remove the new one. The caller still hears invalid
    // below.
    if (recordedAtOf(*store, tap, check.key, size) == check.recordedAt) {
      if (*check.rejected) {
        tap ? store->forgetAction(check.key, size.width, size.height)
            : store->forgetScrollBounds(check.key, size.width, size.height);
      } else {
        tap ? store->markActionValidated(check.key, size.width, size.height)
            : store->markScrollBoundsValidated(check.key, size.width, size.height);
      }
    }
  }
  if (check.finished) {
    // The three states of rejected map to the verdict: unset is skipped, true is invalid, false is
    // valid.
    const auto verdict = !check.rejected ? MemoryValidationVerdict::skipped
                                         : (*check.rejected ? MemoryValidationVerdict::invalid
                                                            : MemoryValidationVerdict::valid);
    check.finished(verdict, check.reason.value_or(""));
    // Lets go of whatever the callback holds now, since the check itself may live on for a moment
    // in its Settlement.
    check.finished = nullptr;
  }
  std::lock_guard lock(books.mutex);
  // Counted last, so that waitUntilIdle returns only once the memory has been changed and finished
  // has been called.
  --books.unsettled;
  books.changed.notify_all();
}

bool MemoryValidationService::isValidating(const std::string& key) const {
  std::lock_guard lock(books_->mutex);
  return books_->inFlight.count(key) > 0;
}

bool MemoryValidationService::hasTapValidationsInFlight() const {
  std::lock_guard lock(books_->mutex);
  // Looks at taps only; a list check in flight does not count.
  return !books_->inFlightTapKeys.empty();
}

std::set<std::string> MemoryValidationService::inFlight() const {
  std::lock_guard lock(books_->mutex);
  // The set is copied under the lock. It is a snapshot, and checks may end or begin while the
  // caller reads it.
  return books_->inFlight;
}

std::set<std::string> MemoryValidationService::inFlightTapKeys() const {
  std::lock_guard lock(books_->mutex);
  return books_->inFlightTapKeys;
}

void MemoryValidationService::waitUntilIdle() {
  std::unique_lock lock(books_->mutex);
  // Verdicts posted to the store's strand count until they are applied or dropped. Called on that
  // strand with one still queued, this would wait for a drain that cannot come.
  books_->changed.wait(lock, [this] { return books_->unsettled == 0; });
}

void MemoryValidationService::waitUntilHandedOver() {
  std::unique_lock lock(books_->mutex);
  // Waits only until the check threads have passed their verdicts on, which may then still be
  // queued. The store's strand can therefore wait here and drain afterwards.
  books_->changed.wait(lock, [this] { return books_->asking == 0; });
}

}  // namespace quarnel::automation
