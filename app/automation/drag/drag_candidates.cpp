// The candidate passes of an automatic drag: two bounding-box requests in parallel, their
// answers turned into numbered handle hypotheses.
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/engine_context.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/inference/inference_client.hpp"
#include "app/vision/vision_records.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

// Asks the AI service the same localisation question several times at once and turns the answers
// into numbered handle candidates. Worker threads do the requests and retries and put one outcome
// each into a shared queue; the calling thread takes out as many outcomes as there are workers,
// and it alone writes to the engine's status and bookkeeping. Failures travel through the queue as
// text, so one failed request does not spoil the other's candidate. A separate filter narrows a
// list of candidates to a region.
constexpr std::size_t kLabelCharacters = 30;

// Without a precision, std::to_chars writes the fewest digits that read back as the same double,
// so 0.1 shows as 0.1, whatever the locale.
std::string shortest(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("nan");
}

// What one request ended with: the answer, or the description of its last error.
struct Outcome {
  // Zero-based number of the request within its pass; it travels with the answer because arrival
  // order can differ.
  int index = 0;
  std::variant<inference::BoundingBoxResponse, std::string> value;
  std::optional<std::string> unavailable;  // why the AI service could not be asked
  std::optional<AIFailure> failure;         // how the request ended, in parts
};

// The size checks further down would let an infinite width or a NaN position through, and
// std::clamp does not turn a NaN into a number.
bool finiteBox(const inference::BoundingBoxResponse& box) {
  return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) && std::isfinite(box.height);
}

}  // namespace

std::vector<HandleCandidate> DragEngine::generateCandidateRound(int pass, const CandidateRequest& request,
                                                                const base::CancellationToken& token) {
  // Shows the bare search image with an empty tile list, so tiles of an earlier analysis do not
  // stay on display.
  engine_.update(&ScreenAnalysis::lastVisionMap,
                 TileMap{request.searchImage, std::make_shared<const std::vector<vision::GridTile>>()});
  engine_.update(&EngineStatus::lastAnalysisResult, "Multi-Hypothesis Detection - Round " + std::to_string(pass) +
                                                        "/2\nTarget: '" + request.what +
                                                        "'\n\n\U0001F504 Generating 2 candidates in parallel...");
  const auto platform = inferencePlatform(dependencies_.currentPlatform);
  std::optional<inference::Rect> roi;
  if (request.regionBounds) {
    const auto& b = *request.regionBounds;
    roi = inference::Rect{b.x, b.y, b.width, b.height};
  }

  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Outcome> outcomes;
  // Runs on a worker thread. Without a client the loop is skipped and the preset error text is
  // what gets queued.
  auto localize = [&](int index) {
    Outcome outcome{index, std::string("no inference client"), std::nullopt, std::nullopt};
    if (!dependencies_.inference) outcome.unavailable = "The AI service could not be asked: no AI service is configured.";
    for (int attempt = 0; dependencies_.inference; ++attempt) {
      try {
        outcome.value = dependencies_.inference->boundingBoxLocalization(
            request.what, request.locationHint, request.regionName, roi, request.searchImage.get(), platform, token);
        break;
      } catch (const std::exception& error) {
        // With three attempts, transient failures pause for 1 and then 2 seconds; the third
        // failure is recorded, as is any other error at once.
        if (isTransientNetworkError(error) && attempt + 1 < kMaxAttempts) {
          // A pause cut short by cancellation counts as finished; the next attempt sees the token.
          (void)engine_.clock().sleepFor(std::chrono::seconds(attempt + 1), token);
          continue;
        }
        outcome.value = std::string(error.what());
        // After a cancellation the error text is kept, but it is not reported as an outage of the
        // service.
        if (!token.isCancelled()) {
          outcome.unavailable = aiUnavailableReason(error);
          outcome.failure = describeAIFailure(error);
        }
        break;
      }
    }
    // The success, error and no-client paths all arrive here; an outcome left out would keep the
    // loop below waiting forever.
    std::lock_guard lock(mutex);
    outcomes.push_back(std::move(outcome));
    arrived.notify_all();
  };
  // Declared after the mutex, the condition variable and the queue, so these threads are joined
  // before the objects they refer to are destroyed, also when an exception leaves the function.
  std::vector<std::jthread> requests;
  for (int index = 0; index < kRequestsPerPass; ++index) requests.emplace_back(localize, index);

  // Each answer is written up here, on the engine's strand, in the order the answers arrive.
  std::vector<HandleCandidate> candidates;
  for (int handled = 0; handled < kRequestsPerPass; ++handled) {
    Outcome outcome;
    {
      std::unique_lock lock(mutex);
      // The predicate covers an answer queued before the wait began as well as spurious wake-ups.
      arrived.wait(lock, [&] { return !outcomes.empty(); });
      outcome = std::move(outcomes.front());
      outcomes.pop_front();
    }
    if (auto* error = std::get_if<std::string>(&outcome.value)) {
      engine_.update(&EngineStatus::lastAnalysisResult, "Error: " + *error);
      // Written just when there is a reason, so an outcome without one does not erase what the
      // other request left.
      if (outcome.unavailable) bookkeepingOf(engine_).aiUnavailableReason = outcome.unavailable;
      if (outcome.failure) bookkeepingOf(engine_).lastAIFailure = outcome.failure;
      continue;
    }
    const auto& box = std::get<inference::BoundingBoxResponse>(outcome.value);
    // Numbers follow the request, not the arrival, and go on across passes: pass 2 with index 0
    // gives (2 - 1) * 2 + 0 + 1 = 3.
    const int number = (pass - 1) * kRequestsPerPass + outcome.index + 1;
    const std::string label =
        "bbox candidate " + std::to_string(number) + ": '" + std::string(base::firstGraphemes(request.what, kLabelCharacters)) + "'";
    // Published before the checks, so a rejected box can still be seen in the status.
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "[" + engine_.aiRequests().sourceTag() + "] " + label + "\nBoundingBox: x=" + shortest(box.x) +
                       ", y=" + shortest(box.y) + ", w=" + shortest(box.width) + ", h=" + shortest(box.height) +
                       ", confidence=" + box.confidence);
    // A box that is not made of numbers cannot place a handle; a centre off the screen is
    // pulled back onto it.
    if (box.confidence == "none" || !finiteBox(box) || !(box.width > 0) || !(box.height > 0)) {
      if (box.userFacingReason) engine_.setPendingStepFailure(*box.userFacingReason);
      continue;
    }
    candidates.push_back({number,
                          {std::clamp(box.x + box.width * 0.5, 0.0, 1.0), std::clamp(box.y + box.height * 0.5, 0.0, 1.0)},
                          box.confidence,
                          box.reasoning});
  }
  return candidates;
}

// With half-open edges, a point on the border shared by two adjoining regions belongs to one of
// them and not to both.
std::vector<HandleCandidate> DragEngine::filterCandidatesToRegion(const std::vector<HandleCandidate>& candidates,
                                                                  const base::NormalizedRect& region) {
  std::vector<HandleCandidate> inside;
  for (const auto& c : candidates) {
    const auto& p = c.position;
    if (p.x >= region.minX() && p.x < region.maxX() && p.y >= region.minY() && p.y < region.maxY()) inside.push_back(c);
  }
  return inside;
}

}  // namespace quarnel::automation
