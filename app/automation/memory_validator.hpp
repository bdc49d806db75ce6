// The background re-check of visual memory: a remembered tap point or remembered list bounds are
// drawn onto the screenshot they were just replayed on, and an AI visual check judges whether the
// drawing marks the described element. A confirmed record is marked validated, a rejected one is
// forgotten so that the next run detects its target afresh, and anything that could not be
// judged leaves memory alone.
//
// Concurrency: scheduling (admission, annotation, the snapshot read) runs in the caller's call on
// the engine's strand and returns before the AI request starts. Each admitted check asks the AI
// on a thread of its own, at most kMaxInFlight at once, and hands its verdict to the strand of
// the store it checks (VisualBrainService::strandPost): the key leaves the in-flight sets, the
// record is read again and marked or forgotten, and the completion is called there, one verdict
// at a time, so memory is only ever touched where the engine touches it. The service joins its
// check threads when it goes away.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/automation/engine_hooks.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "base/geometry.hpp"
#include "base/task_group.hpp"
#include "core/target_platform.hpp"

namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::automation {

class MemoryValidationService final : public TapMemoryValidation {
 public:
  // The AI call: (prompt, annotated image, platform, allow an inconclusive answer). Throws what
  // the call throws.
  using VisualCheckRunner = std::function<inference::VisualCheckResponse(
      const std::string& prompt, const vision::Image& image, core::TargetPlatform platform, bool allowInconclusive)>;

  explicit MemoryValidationService(VisualCheckRunner runner);
  ~MemoryValidationService() override;
  MemoryValidationService(const MemoryValidationService&) = delete;
  MemoryValidationService& operator=(const MemoryValidationService&) = delete;

  // The visual check of the inference client, without inventory context or a reported value.
  static VisualCheckRunner defaultRunner(std::shared_ptr<inference::InferenceClient> client);
  // Later checks use the new runner; running ones keep theirs.
  void setVisualCheckRunner(VisualCheckRunner runner);

  // TapMemoryValidation. A refused request (no screenshot, key already checked, kMaxInFlight
  // checks running, nothing to annotate) calls `finished` at once with its reason and `skipped`.
  void validateTapMemory(const std::string& actionKey, const std::string& description, const std::shared_ptr<const vision::Image>& screenshot,
                         VisualBrainService& store, const base::NormalizedPoint& tapPoint,
                         const DeviceSize& resolution, core::TargetPlatform platform, Started started,
                         Finished finished) override;
  void validateScrollListMemory(const std::string& listKey, const std::string& description,
                                const std::shared_ptr<const vision::Image>& screenshot, VisualBrainService& store,
                                const base::NormalizedRect& listBounds, const DeviceSize& resolution,
                                core::TargetPlatform platform, Started started, Finished finished) override;
  bool isValidating(const std::string& key) const override;
  bool hasTapValidationsInFlight() const override;

  std::set<std::string> inFlight() const;
  std::set<std::string> inFlightTapKeys() const;
  // Blocks until every admitted check has applied its verdict and called its completion on its
  // store's strand, or found its store gone. Not on that strand: the strand must run meanwhile.
  void waitUntilIdle();
  // Blocks until every admitted check has handed its verdict to its store's strand (or found the
  // store gone): what is left runs at the strand's next drain.
  void waitUntilHandedOver();

  // --- Annotation (pure, any thread) ----------------------------------------------------------
  // A full-width band of at most `bandHeight` points around the tap point with corner brackets
  // around it; nothing for an empty image or a band that cannot be cut.
  static std::optional<vision::Image> annotateTap(const vision::Image& image, double x, double y,
                                                  double bandHeight = kTapBandHeight);
  // The whole screenshot with the normalised rectangle outlined.
  static std::optional<vision::Image> annotateScrollList(const vision::Image& image, double x, double y, double width,
                                                         double height);
  // The part of the image inside the rectangle in points (origin top left), at one pixel per
  // point; nothing when the rectangle leaves no pixel of the image.
  static std::optional<vision::Image> cropImage(const vision::Image& image, const base::NormalizedRect& points);
  // The vivid complement of the image's average colour, opaque.
  static vision::RgbaColor annotationColor(const vision::Image& image);

  // The assertion texts the checks send.
  static std::string tapPrompt(std::string_view description);
  static std::string scrollListPrompt(std::string_view description);

  static constexpr std::size_t kMaxInFlight = 5;
  static constexpr double kTapBandHeight = 300;

  // The reasons of the checks that decide nothing.
  static constexpr std::string_view kNoScreenshot = "no screenshot";
  static constexpr std::string_view kAlreadyValidating = "already validating";
  static constexpr std::string_view kQueueFull = "queue full";
  static constexpr std::string_view kAnnotatorFailed = "annotator failed";
  static constexpr std::string_view kInsufficientContext = "insufficient context";

 private:
  enum class Kind { tap, scrollList };
  struct Check;
  void schedule(Kind kind, const std::string& key, const std::string& description, const std::shared_ptr<const vision::Image>& screenshot,
                VisualBrainService& store, const std::function<std::optional<vision::Image>(const vision::Image&)>& annotate,
                const DeviceSize& resolution, core::TargetPlatform platform, Started started, Finished finished);
  void run(const std::shared_ptr<Check>& check);
  struct Books;  // the in-flight sets and counts, shared with the verdicts handed to a strand
  static void applyVerdict(Books& books, Check& check, VisualBrainService* store);

  std::shared_ptr<Books> books_;
  base::TaskGroup tasks_;  // last: joined before the rest goes
};

}  // namespace quarnel::automation
