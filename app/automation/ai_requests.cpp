// The AI call wrappers: each request the engine's roads send to the inference service, repeated
// on a transient failure, with its account handed to the engine.
#include "app/automation/ai_requests.hpp"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/automation/failure_classification.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

using internal::optionalText;

inference::InferencePlatform platformOf(bool isAndroid) {
  return isAndroid ? inference::InferencePlatform::android : inference::InferencePlatform::iOS;
}

// The shortest text that reads back as the same double, always with a digit after the point.
std::string decimalText(double value) {
  // JSON has no form for NaN or the infinities, so they are written out before the JSON formatter
  // is reached.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = base::formatJsonDouble(value);
  // A whole number formatted as "3" becomes "3.0", while "0.25" is left alone. Looking for the "e"
  // as well keeps an exponent form such as "1e+30" from turning into "1e+30.0".
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// An absent number reads "nil", which keeps it apart from a real zero, "0.0".
std::string optionalNumber(const std::optional<double>& value) { return value ? decimalText(*value) : "nil"; }
std::string rectText(const std::optional<inference::Rect>& rect) {
  if (!rect) return "nil";
  return "(x: " + decimalText(rect->x) + ", y: " + decimalText(rect->y) + ", width: " + decimalText(rect->width) +
         ", height: " + decimalText(rect->height) + ")";
}
// Two items give ["a", "b"] and an empty list gives []. The separator goes before every item but
// the first, so none trails.
std::string stringsText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
  return out + "]";
}

// `found` has three states, and the account keeps them apart: "nil" when the model gave no
// verdict, else "true" or "false". It is dereferenced only after the test that it is set.
std::string renderVote(const inference::TouchTargetPerModelResult& vote) {
  return "TouchTargetPerModelResult(label: \"" + vote.label + "\", ok: " + (vote.ok ? "true" : "false") +
         ", found: " + (vote.found ? (*vote.found ? "true" : "false") : "nil") + ", bbox: " + rectText(vote.bbox) +
         ", confidence: " + optionalNumber(vote.confidence) + ", reasoning: " + optionalText(vote.reasoning) +
         ", error: " + optionalText(vote.error) + ")";
}

// The two render overloads are picked by the answer's type in the describe callbacks below. The
// votes are joined first because they sit in the middle of the text.
std::string render(const inference::TouchTargetTriangulationResponse& answer) {
  std::string votes = "[";
  for (std::size_t i = 0; i < answer.perModelResults.size(); ++i) {
    votes += (i ? ", " : "") + renderVote(answer.perModelResults[i]);
  }
  votes += "]";
  return "TouchTargetTriangulationResponse(consensusBbox: " + rectText(answer.consensusBbox) +
         ", mode: " + optionalText(answer.mode) + ", agreementScore: " + decimalText(answer.agreementScore) +
         ", modelsResponding: " + std::to_string(answer.modelsResponding) +
         ", contributingModels: " + stringsText(answer.contributingModels) + ", perModelResults: " + votes +
         ", noConsensusReason: " + optionalText(answer.noConsensusReason) +
         ", reasoning: " + optionalText(answer.reasoning) + ")";
}

std::string render(const inference::RegionOfInterestSelectionResponse& answer) {
  return "RegionOfInterestSelectionResponse(roi: " + answer.roi + ", confidence: " + decimalText(answer.confidence) +
         ", reasoning: " + optionalText(answer.reasoning) +
         ", userFacingReason: " + optionalText(answer.userFacingReason) + ")";
}

}  // namespace

AIRequests::AIRequests(Collaborators collaborators) : with_(std::move(collaborators)) {}

// Records a final failure in two forms, a sentence and a structured AIFailure. The sentence must
// be set before the log line, which dereferences it. A later success in withRetries leaves both as
// they are.
void AIRequests::noteUnavailable(const std::exception& error) {
  with_.bookkeeping.aiUnavailableReason = automation::aiUnavailableReason(error);
  with_.bookkeeping.lastAIFailure = describeAIFailure(error);
  base::log(base::LogLevel::info, base::LogTag::Automation, "AIRequests", *with_.bookkeeping.aiUnavailableReason);
}

// The text brings its own leading comma, so tilesAccount can splice it in whether or not there is
// an offset. An offset of 0.5 and 1 gives ", suggestedTouchOffset: (0.5, 1.0)", and none gives an
// empty string.
std::string AIRequests::suggestedTouchOffsetText(const inference::CandidateTilesResponse& response) {
  if (!response.suggestedTouchOffset) return "";
  return ", suggestedTouchOffset: (" + decimalText(response.suggestedTouchOffset->x) + ", " +
         decimalText(response.suggestedTouchOffset->y) + ")";
}

// The one account format for all requests answered with CandidateTilesResponse. Tiles 3 and 7 read
// "Tiles: [3, 7]", an answer without tiles reads "Tiles: []", and a missing thought process reads
// "N/A".
std::string AIRequests::tilesAccount(const inference::CandidateTilesResponse& answer) {
  std::string ids = "[";
  for (std::size_t i = 0; i < answer.tileIds.size(); ++i) ids += (i ? ", " : "") + std::to_string(answer.tileIds[i]);
  ids += "]";
  return "Description: " + answer.description + ", Tiles: " + ids + suggestedTouchOffsetText(answer) +
         ", Thought process: " + answer.thoughtProcess.value_or("N/A");
}

// withRetries calls this after the answer has arrived, so the tag names the newest provider the
// tracker knows by then. Without a tracker or a recorded provider it falls back to "AI".
std::string AIRequests::sourceTag() const {
  // Read here rather than on the main loop: a worker waiting on that loop would hold the quit,
  // which blocks the loop while it waits for this thread.
  auto newest = with_.metaTracker ? with_.metaTracker->newestProvider() : std::nullopt;
  return newest ? base::uppercased(*newest) : "AI";
}

// Runs `call` until it returns or fails for good. `call` makes one attempt and signals failure by
// throwing; `describe` turns the answer into the account. An empty result means the failure has
// already been reported, so callers need not report it again. Everything runs on the calling
// thread before this returns, which is why the wrappers' lambdas may capture their arguments by
// reference.
template <class Answer>
std::optional<Answer> AIRequests::withRetries(const std::function<Answer()>& call,
                                                           const base::CancellationToken& token,
                                                           const std::function<std::string(const Answer&)>& describe,
                                                           const std::string& label) {
  // Must come before the first call, since the lambdas dereference the client unchecked. There is
  // no exception to classify here, so the bookkeeping is filled in directly instead of through
  // noteUnavailable.
  if (!with_.inference) {
    with_.report("Error: no inference client");
    with_.bookkeeping.aiUnavailableReason = "The AI service could not be asked: no AI service is configured.";
    with_.bookkeeping.lastAIFailure = AIFailure{"no AI service is configured", false, "Configure the AI service."};
    return std::nullopt;
  }
  // The loop has no bound of its own: it ends by returning an answer or, in the handler, by
  // returning nothing once the attempts are used up or the error is not transient.
  for (int attempt = 0;; ++attempt) {
    try {
      Answer answer = call();
      // Describing and reporting happen inside the try, so an exception from either is handled
      // like a failed call. A describe callback should therefore cope with every optional field
      // being absent.
      with_.report("[" + sourceTag() + "] " + label + "\n" + describe(answer));
      return answer;
    } catch (const std::exception& error) {
      // `attempt` starts at 0, so attempt + 1 is the number of calls made so far, and also the
      // pause in seconds. With a limit of 3, for example, the pauses are 1 and 2 seconds and the
      // third failure is final.
      if (isTransientNetworkError(error) && attempt + 1 < kMaxAttempts) {
        base::log(base::LogLevel::info, base::LogTag::Automation,
                  "AIRequests", label + ": transient failure, retrying: " + error.what());
        // A pause cut short by cancellation ends quietly; the next attempt then fails for good.
        (void)with_.clock.sleepFor(std::chrono::seconds(attempt + 1), token);
        continue;
      }
      with_.report(std::string("Error: ") + error.what());
      // A cancelled run still reports the error text, but is not recorded as the AI being
      // unavailable: the stop was asked for and says nothing about the service.
      if (!token.isCancelled()) noteUnavailable(error);
      return std::nullopt;
    }
  }
}

// The mode string alone sets this apart from the single-tile request. No parent tile is passed,
// since the image is not a subdivision of one.
std::optional<inference::CandidateTilesResponse> AIRequests::requestItemIdentificationMultiTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] { return with_.inference->itemIdentification(description, "multiTile", std::nullopt, &image,
                                                                platformOf(isAndroid), token); },
      token, [](const auto& answer) { return tilesAccount(answer); }, label);
}

std::optional<inference::CandidateTilesResponse> AIRequests::requestItemIdentificationSingleTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] { return with_.inference->itemIdentification(description, "singleTile", std::nullopt, &image,
                                                                platformOf(isAndroid), token); },
      token, [](const auto& answer) { return tilesAccount(answer); }, label);
}

// Here the image is the grid drawn for one parent tile, and the parent's id is sent with it. The
// ids in the answer are returned as the service gave them, with no mapping back to the parent.
std::optional<inference::CandidateTilesResponse> AIRequests::requestSubTileIdentification(
    const std::string& label, const std::string& target, const vision::GridTile& parent, const vision::Image& grid,
    bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] { return with_.inference->itemIdentification(target, "subTile", parent.id, &grid,
                                                                platformOf(isAndroid), token); },
      token, [](const auto& answer) { return tilesAccount(answer); }, label);
}

// The platform callback may be unset. That counts as not Android, so platformOf then yields iOS.
bool AIRequests::targetIsAndroid() const {
  return with_.currentPlatform && with_.currentPlatform() == core::TargetPlatform::android;
}

// The tile ids on offer, the hint rectangle and the metadata go to the service as given. The
// answer's ids are not compared with availableTileIds here, so a caller that needs them to match
// has to check.
std::optional<inference::CandidateTilesResponse> AIRequests::requestScrollSelection(
    const std::string& label, const std::string& listDescription, const std::string& direction,
    const std::string& until, const std::vector<std::int64_t>& availableTileIds, const inference::Rect& hint,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] {
        return with_.inference->listIdentificationV2ScrollSelection(
            listDescription, direction, until, availableTileIds, hint, tileMetadata, &image, platformOf(isAndroid), token);
      },
      token, [](const auto& answer) { return tilesAccount(answer); }, label);
}

// An assertion found false is still an answer: it is returned and not retried. An empty result
// means only that no answer was obtained, and callers must not read it as a failed assertion.
std::optional<inference::VisualCheckResponse> AIRequests::requestVisualCheck(
    const std::string& label, const std::string& assertion, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::VisualCheckResponse>(
      [&] {
        return with_.inference->visualCheck(assertion, std::nullopt, &image, platformOf(isAndroid),
                                                    /*reportValue=*/true, /*allowInconclusive=*/false, token);
      },
      token,
      [](const auto& answer) {
        return std::string("Visual Assertion: ") + (answer.boolValue ? "true" : "false") +
               "\nReasoning: " + answer.reasoning.value_or("N/A");
      },
      label);
}

// Models that reach no consensus still count as an answer, with a "nil" consensus box and the
// reason, if given, in the account. An empty result is kept for a request that failed.
std::optional<inference::TouchTargetTriangulationResponse> AIRequests::requestTouchTargetTriangulation(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::TouchTargetTriangulationResponse>(
      [&] { return with_.inference->touchTargetTriangulation(description, image, platformOf(isAndroid), token); },
      token, [](const auto& answer) { return render(answer); }, label);
}

std::optional<std::pair<std::vector<inference::AIExtractedItem>, std::optional<std::string>>>
AIRequests::requestCollectionItemExtraction(const std::string& label, const std::string& listDescription,
                                                         const std::vector<std::int64_t>& availableTileIds,
                                                         const std::string& tileMetadata, const vision::Image& image,
                                                         bool isAndroid, const base::CancellationToken& token) {
  // The full response is needed for the account, so it is unpacked only after the retries are
  // over.
  auto answer = withRetries<inference::AIExtractionResponse>(
      [&] {
        return with_.inference->collectionItemExtraction(listDescription, availableTileIds, tileMetadata,
                                                                 &image, platformOf(isAndroid), token);
      },
      token,
      [](const auto& answer) {
        return "Extraction: " + std::to_string(answer.items.size()) +
               " items, reasoning=" + answer.reasoning.value_or("N/A");
      },
      label);
  // Keeps a failed request apart from an extraction that found nothing, which returns a pair with
  // an empty list.
  if (!answer) return std::nullopt;
  return std::pair{std::move(answer->items), std::move(answer->reasoning)};
}

// currentRegion comes before the image in this signature but after the platform in the client's
// call, so take care when changing either order.
std::optional<inference::RegionOfInterestSelectionResponse> AIRequests::requestRegionOfInterestSelection(
    const std::string& label, const std::string& description, core::RegionOfInterest currentRegion,
    const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::RegionOfInterestSelectionResponse>(
      [&] {
        return with_.inference->regionOfInterestSelection(description, image, platformOf(isAndroid),
                                                                  currentRegion, token);
      },
      token, [](const auto& answer) { return render(answer); }, label);
}

// Shares its answer type and account with the scroll selection, but sends only the reference text,
// the tile ids and their metadata: no direction, stop condition or hint.
std::optional<inference::CandidateTilesResponse> AIRequests::requestCollectionDetection(
    const std::string& label, const std::string& reference, const std::vector<std::int64_t>& availableTileIds,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] {
        return with_.inference->listIdentificationV2CollectionDetection(reference, availableTileIds, tileMetadata,
                                                                                &image, platformOf(isAndroid), token);
      },
      token, [](const auto& answer) { return tilesAccount(answer); }, label);
}

// `params` builds the prompt's parameters once it is given the key of the image. It is handed over
// anew on each attempt, so it may run more than once and should give the same result each time.
std::optional<inference::DirectionGuidanceResponse> AIRequests::requestScrollBrainGuidance(
    const std::string& label, const std::function<nlohmann::json(const std::string& imageKey)>& params,
    const vision::Image& listImage, const base::CancellationToken& token) {
  // Read once, before the retries, so that all attempts ask for the same platform even if the
  // current one changes during a pause.
  const bool isAndroid = targetIsAndroid();
  return withRetries<inference::DirectionGuidanceResponse>(
      [&] {
        auto result = with_.inference->performTypedPrompt(inference::PromptType::scrollBrain,
                                                                  platformOf(isAndroid), params, &listImage,
                                                                  "No result in response", token);
        // Converting inside the callback puts a response that cannot be read through the same
        // handling as a failed call: it is reported and recorded instead of escaping to the
        // caller.
        return inference::DirectionGuidanceResponse::fromJson(result.toJson("result"));
      },
      token,
      [](const inference::DirectionGuidanceResponse& answer) {
        // An absent plan reads "scrollPlan=nil" and an empty one "scrollPlan=[]", so the two can
        // be told apart; two steps a and b read "scrollPlan=[a,b]".
        std::string plan = "scrollPlan=nil";
        if (answer.scrollPlan) {
          plan = "scrollPlan=[";
          for (std::size_t i = 0; i < answer.scrollPlan->size(); ++i) plan += (i ? "," : "") + (*answer.scrollPlan)[i];
          plan += "]";
        }
        return "DirectionGuidance: direction=" + answer.direction + ", " + plan +
               ", reasoning=" + answer.reasoning.value_or("N/A");
      },
      label);
}

}  // namespace quarnel::automation
