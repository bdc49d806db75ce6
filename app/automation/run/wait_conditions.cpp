/*
 * Polls the device screen until a condition holds, the time runs out or a stop is requested. A
 * plan built from the step's text fixes the question for the AI, the answer that counts as success
 * and an optional text to look for first. Each poll captures a screenshot, compares its hashes
 * with those of the last checked one, and asks again if the screen changed or the last answer is
 * too old. Pauses between polls grow, and a loop that ends without success is followed by one last
 * look. The outcome keeps a condition that was answered but not met apart from one that got no
 * answer.
 */
#include "app/automation/run/wait_conditions.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/automation/engine_context.hpp"
#include "app/automation/internal/stop_checks.hpp"
#include "app/automation/tap/tap_text_match.hpp"
#include "app/automation/visual_check.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/vision_service.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "core/string_processor.hpp"

namespace quarnel::automation {

namespace {

using internal::stopRequested;

// Age in seconds at which an answer about an unchanged screen no longer counts and the check is
// asked again.
constexpr double kStalenessFloorSeconds = 5;
constexpr int kMaxDifferingBits = 3;  // of 64: at least 95 % of a tile's bits agree

bool sameScreen(const std::optional<std::vector<std::uint64_t>>& previous,
                const std::optional<std::vector<std::uint64_t>>& current) {
  // Missing, empty or differently sized hash lists count as a changed screen, so a doubtful
  // comparison leads to a check rather than a skip.
  if (!previous || !current || previous->empty() || previous->size() != current->size()) return false;
  for (std::size_t i = 0; i < current->size(); ++i) {
    // One tile over the limit is enough: 3 differing bits in every tile is still the same screen,
    // 4 in a single tile is not.
    if (std::popcount((*previous)[i] ^ (*current)[i]) > kMaxDifferingBits) return false;
  }
  return true;
}

// A fresh AI check of the whole screenshot: no visual memory, no timeline. The plan's oracle
// flag lets a true answer of a condition confirm the taps replayed from memory before it.
VisualCheckAnswer visualCheck(EngineContext& engine, const WaitConditionPlan& plan, const ImagePtr& image,
                              const base::CancellationToken& token) {
  const auto outcome = engine.evaluateVisualCheck(plan.conditionPrompt, /*memoryEnabled=*/false, plan.isOracle,
                                                  /*acceptRememberedFailure=*/true, image, std::nullopt, token);
  switch (outcome.kind) {
    case VisualCheckOutcome::Kind::passed:
      return VisualCheckAnswer::yes;
    case VisualCheckOutcome::Kind::failed:
      return VisualCheckAnswer::no;
    case VisualCheckOutcome::Kind::unavailable:
      break;
  }
  return VisualCheckAnswer::unavailable;
}

// The two polarities treat an unavailable answer differently: it does not meet a condition that
// needs a yes, but it does meet one that needs anything except yes. Callers must therefore rule
// out a stop before they ask this.
bool meets(WaitSuccessPolarity polarity, VisualCheckAnswer answer) {
  return polarity == WaitSuccessPolarity::visualAssertReturnsTrue ? answer == VisualCheckAnswer::yes
                                                                  : answer != VisualCheckAnswer::yes;
}

// The value must be finite and within the clock's range, which is why timeouts pass through
// clampedWaitSeconds first.
base::Clock::Duration seconds(double value) {
  return std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

WaitConditionPlan WaitConditionPlan::make(std::string_view untilText) {
  auto text = std::string(base::trimmed(untilText));
  // Blank text means waiting for loading to end, so success is the loading question not being
  // answered yes. There is no text to look for, and the answer is not used as an oracle.
  if (text.empty()) {
    return {kLoadingScreenPrompt, std::nullopt, WaitSuccessPolarity::visualAssertReturnsFalse, false, "WaitToLoad"};
  }
  auto quoted = core::StringProcessor::extractQuotedText(text);
  return {text, std::move(quoted), WaitSuccessPolarity::visualAssertReturnsTrue, true, "WaitUntil"};
}

double clampedWaitSeconds(double value) {
  // NaN needs its own test because it fails every comparison and would slip past the one with
  // zero. Infinity is cut to the longest wait.
  if (std::isnan(value) || value <= 0) return 0;
  return std::min(value, kLongestWaitSeconds);
}

double waitPollBackoff(int attempt) {
  static constexpr double kSteps[] = {0.3, 0.5, 1.0, 2.0, 3.0};
  if (attempt < 1) attempt = 1;
  // Attempts count from 1: the first pauses 0.3 s, the third 1.0 s, the fifth and all later ones
  // 3.0 s.
  return attempt <= 5 ? kSteps[attempt - 1] : 3.0;
}

bool sleepBeforeNextWaitPoll(EngineContext& engine, int attempt, base::Date deadline,
                             const base::CancellationToken& token) {
  auto& clock = engine.clock();
  auto left = deadline - clock.now();
  if (left <= base::Clock::Duration::zero()) return false;
  // The pause is cut to the time left: on attempt 4 with 0.8 s to go it sleeps 0.8 s instead of
  // 2.0 s, then reports that the deadline is reached.
  auto pause = std::min<base::Clock::Duration>(seconds(waitPollBackoff(attempt)), left);
  if (!clock.sleepFor(pause, token)) return false;
  return clock.now() < deadline;
}

std::optional<bool> screenContainsText(EngineContext& engine, const std::string& target,
                                       const vision::Image& screenshot) {
  std::vector<vision::OCRResult> lines;
  try {
    lines = engine.visionService().recognizeText(screenshot).second;
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, base::LogTag::Automation, "WaitConditions", std::string("Wait text check: recognition failed: ") + error.what());
    // No value means the text could not be read, as opposed to false for text that was read
    // without a match.
    return std::nullopt;
  }
  // Only a line that is the text decides alone: a longer line that merely holds its words
  // ("Saved drafts" for "Saved") is left to the visual check, which reads it in its place.
  for (const auto& line : lines) {
    if (isWholeLabel(line.text, target)) return true;
  }
  return false;
}

WaitConditionOutcome evaluateWaitCondition(EngineContext& engine, const WaitConditionPlan& plan, double timeout,
                                           const base::CancellationToken& token) {
  const CaptureCauseScope cause(CaptureCause::check);
  auto& clock = engine.clock();
  // A timeout of zero still gets one pass through the loop and the final look, since the deadline
  // is tested after the check.
  const auto deadline = clock.now() + seconds(clampedWaitSeconds(timeout));
  int attempt = 1;
  std::optional<std::vector<std::uint64_t>> previousHashes;
  std::optional<base::Date> previousCheck;
  int skipped = 0;
  bool answered = false;

  while (true) {
    if (stopRequested(engine, token)) return WaitConditionOutcome::cancelled;
    if (auto screenshot = engine.screen().captureScreenshot(token)) {
      auto hashes = vision::PerceptualHashService::gridHashes(*screenshot, 4);
      double age = previousCheck ? std::chrono::duration<double>(clock.now() - *previousCheck).count()
                                 : std::numeric_limits<double>::infinity();
      bool skip = false;
      if (sameScreen(previousHashes, hashes)) {
        // With quick captures and checks, an unchanged screen checked at 0 s is skipped at 0.3,
        // 0.8, 1.8 and 3.8 s, and checked again at 6.8 s, the first poll past the floor.
        if (age < kStalenessFloorSeconds) {
          ++skipped;
          skip = true;
        } else if (skipped > 0) {
          char note[64];
          std::snprintf(note, sizeof note, "staleness floor (%.1fs)", age);
          base::log(base::LogLevel::info, base::LogTag::Automation, "WaitConditions", note);
        }
      }
      if (!skip) {
        skipped = 0;
        if (plan.successPolarity == WaitSuccessPolarity::visualAssertReturnsTrue && plan.ocrTextTarget &&
            !plan.ocrTextTarget->empty()) {
          // A match ends the wait without the AI; a miss or a failed recognition decides nothing
          // and falls through to the visual check.
          if (screenContainsText(engine, *plan.ocrTextTarget, *screenshot).value_or(false)) {
            engine.update(
                &EngineStatus::currentAction,
                "Wait condition met (OCR): '" + std::string(base::firstGraphemes(*plan.ocrTextTarget, 40)) + "'");
            return WaitConditionOutcome::met;
          }
        }
        auto answer = visualCheck(engine, plan, screenshot, token);
        // A check cut short by a Stop is no answer, and never a loaded screen.
        if (answer == VisualCheckAnswer::unavailable && stopRequested(engine, token)) return WaitConditionOutcome::cancelled;
        if (meets(plan.successPolarity, answer)) return WaitConditionOutcome::met;
        if (answer != VisualCheckAnswer::unavailable) answered = true;
        previousCheck = clock.now();
        // False stands for a stop as well as for the deadline; the stop test after the loop tells
        // them apart.
        if (!sleepBeforeNextWaitPoll(engine, attempt, deadline, token)) break;
        // Stored for checked screens, not skipped ones, so slow changes add up against the last
        // checked screen instead of passing unnoticed from poll to poll.
        previousHashes = std::move(hashes);
        ++attempt;
        continue;
      }
    }
    // No check this time: no screenshot, or the same screen within the staleness floor.
    if (clock.now() >= deadline) break;
    if (!sleepBeforeNextWaitPoll(engine, attempt, deadline, token)) break;
    ++attempt;
  }

  // The final look.
  if (stopRequested(engine, token)) return WaitConditionOutcome::cancelled;
  // This look ignores the hashes and the age of the last answer, so a change during the last pause
  // still counts.
  auto screenshot = engine.screen().captureScreenshot(token);
  if (!screenshot) return answered ? WaitConditionOutcome::notMet : WaitConditionOutcome::noSuccessfulCheck;
  auto answer = visualCheck(engine, plan, screenshot, token);
  if (answer == VisualCheckAnswer::unavailable && stopRequested(engine, token)) return WaitConditionOutcome::cancelled;
  if (meets(plan.successPolarity, answer)) return WaitConditionOutcome::met;
  if (answer != VisualCheckAnswer::unavailable) return WaitConditionOutcome::notMet;
  // An earlier answer in the loop makes this a condition that was not met, even though the last
  // check gave none.
  return answered ? WaitConditionOutcome::notMet : WaitConditionOutcome::noSuccessfulCheck;
}

}  // namespace quarnel::automation
