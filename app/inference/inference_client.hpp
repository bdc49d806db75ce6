// The one road by which the application asks the backend's AI about a screen or a test: a
// fresh identity token, the screenshot uploaded once through an upload intent, a signed
// request envelope naming the prompt, and a typed answer or a typed failure. Answers the
// service hands back to a local engine are completed here and reported.
//
// The client holds no state of its own, so any number of threads may call it at once; every
// operation blocks its calling thread (never call it on the main loop's thread: usage
// booking and metadata tracking hop there).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/environment/http_transport.hpp"
#include "app/inference/backend_client_dependencies.hpp"
#include "app/inference/inference_envelope.hpp"
#include "app/inference/inference_error.hpp"
#include "app/inference/prompt_records.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::vision {
struct Image;
}
namespace quarnel::environment {
class IdentityPoolClient;
class AnalyticsClient;
}  // namespace quarnel::environment

namespace quarnel::inference {

class LocalModelRegistry;
class CostAccounting;
class InferenceMetaTracker;

struct InferenceUploadIntent {
  std::string key;
  std::string putUrl;
  std::string contentType;
  std::optional<std::string> requestId;
  std::optional<LocalModelRequest> localRequest;
  std::optional<core::AnyCodable> meta;
  static InferenceUploadIntent decode(std::string_view body);
};

// Either an answer body a local engine produced (nothing was uploaded), or the uploaded key.
struct InferenceUploadOutcome {
  struct LocalResponse {
    std::string body;
  };
  struct Uploaded {
    std::string key;
  };
  std::variant<LocalResponse, Uploaded> value;
};

class InferenceClient {
 public:
  struct Dependencies : BackendClientDependencies {
    // The application's one registry: the engines set up after the client was made are built
    // into this instance, so the client offers and runs them without being made again.
    std::shared_ptr<LocalModelRegistry> localModels;
    std::shared_ptr<InferenceMetaTracker> metaTracker;
    environment::AnalyticsClient* analytics = nullptr;
  };

  // Throws Error naming the first missing dependency.
  static std::shared_ptr<InferenceClient> create(Dependencies dependencies);

  // Not connected, cannot connect, cannot find host, DNS lookup failed.
  static bool isRetryableURLError(environment::UrlErrorCode code);
  // Those four and a lost connection and a time-out.
  static bool isUploadRetryableURLError(environment::UrlErrorCode code);
  // The token's "exp" lies less than 300 seconds after `now`, or cannot be read.
  static bool isTokenExpired(std::string_view idToken, base::Date now);

  using Token = base::CancellationToken;
  using ParamsBuilder = std::function<nlohmann::json(const std::string& imageKey)>;

  // --- Request pipeline -----------------------------------------------------------------
  // The answer after connectivity retries, one re-authentication (401/403) and the local
  // route; 429 and 5xx throw serviceUnavailable. Every other status is returned.
  environment::HttpResponse performSignedRequest(const std::string& body, const std::string& idToken,
                                                 const vision::Image* image, bool allowReauth, const Token& token = {});
  environment::HttpResponse handleResponse(environment::HttpResponse answer, const std::string& requestBody,
                                           const std::string& idToken, const vision::Image* image, const Token& token);
  // The body of a 200 answer; any other status is tracked and throws requestFailed.
  std::string sendRawRequest(PromptType promptType, InferencePlatform platform, const nlohmann::json& params,
                             const std::string& idToken, const vision::Image* image,
                             const std::vector<std::string>& localEngines, const Token& token = {});

  // --- Local route and usage ------------------------------------------------------------
  std::string reportLocalUsage(const LocalModelRequest& request, const vision::Image* image,
                               nlohmann::json requestEnvelope, nlohmann::json answer, const std::string& idToken,
                               const std::optional<std::string>& requestId, const Token& token);
  void recordUsage(const InferenceResponse& response, PromptType promptType);

  // --- Screenshot upload ----------------------------------------------------------------
  // (current ID token, image key); the key is empty without an image.
  std::pair<std::string, std::string> uploadImage(const vision::Image* image, const Token& token = {});
  InferenceUploadOutcome requestUploadIntentForPrompt(PromptType promptType, InferencePlatform platform,
                                                      const nlohmann::json& params, const vision::Image& image,
                                                      const std::string& idToken, const Token& token = {});
  struct PromptContext {
    PromptType promptType;
    InferencePlatform platform;
    const nlohmann::json* params;
  };
  InferenceUploadIntent requestUploadIntent(const std::string& idToken, const std::string& contentType,
                                            const std::optional<PromptContext>& context, bool allowReauth,
                                            const Token& token = {});
  std::string putToPresignedURL(const vision::Image& image, const InferenceUploadIntent& intent, const Token& token = {});

  // --- Typed prompt call ----------------------------------------------------------------
  // Runs the whole sequence and returns the answer's `result` (present and not null).
  core::AnyCodable performTypedPrompt(PromptType promptType, InferencePlatform platform, const ParamsBuilder& params,
                                      const vision::Image* screenshot, const std::string& missingResultMessage,
                                      const Token& token = {});
  // The flow of the prompts without a screenshot: its own token step, no analytics, and the
  // missing-result message "<wire name>: missing result".
  core::AnyCodable performAuthoringPrompt(PromptType promptType, InferencePlatform platform,
                                          const nlohmann::json& params, const Token& token = {});

  // The planners' road (exploration, goal and progress planners): the params built with the
  // empty key go as upload context with the screenshot; an uploaded outcome is sent with
  // sendRawRequest and no local engines; the answer is tracked, checked and booked as a
  // typed prompt's. Returns the `result`; none fails with "<wire name>: missing result".
  core::AnyCodable performPlannerPrompt(PromptType promptType, InferencePlatform platform, const ParamsBuilder& params,
                                        const vision::Image& screenshot, const Token& token = {});

  // --- Typed prompts --------------------------------------------------------------------
  VisualCheckResponse visualCheck(const std::string& assertion, const std::optional<std::string>& inventoryContext,
                                  const vision::Image* screenshot, InferencePlatform platform, bool reportValue,
                                  bool allowInconclusive, const Token& token = {});
  EnhanceInteractionResponse enhanceInteraction(const std::string& interactionType,
                                                const std::optional<std::string>& builtInCommand,
                                                const std::string& currentPrompt, InferencePlatform platform,
                                                const std::optional<std::vector<SurroundingStepDTO>>& surroundingSteps,
                                                const Token& token = {});
  CandidateTilesResponse itemIdentification(const std::string& description, const std::string& variant,
                                            std::optional<std::int64_t> parentTileId, const vision::Image* screenshot,
                                            InferencePlatform platform, const Token& token = {});
  RegionOfInterestSelectionResponse regionOfInterestSelection(const std::string& description,
                                                              const vision::Image& screenshot,
                                                              InferencePlatform platform,
                                                              core::RegionOfInterest currentRegion,
                                                              const Token& token = {});
  TouchTargetTriangulationResponse touchTargetTriangulation(const std::string& description,
                                                            const vision::Image& screenshot, InferencePlatform platform,
                                                            const Token& token = {});
  CandidateTilesResponse listIdentificationV2ScrollSelection(const std::string& listDescription,
                                                             const std::string& direction, const std::string& until,
                                                             const std::vector<std::int64_t>& availableTileIds,
                                                             const Rect& hint, const std::string& tileMetadata,
                                                             const vision::Image* screenshot,
                                                             InferencePlatform platform, const Token& token = {});
  CandidateTilesResponse listIdentificationV2CollectionDetection(const std::string& reference,
                                                                 const std::vector<std::int64_t>& availableTileIds,
                                                                 const std::string& tileMetadata,
                                                                 const vision::Image* screenshot,
                                                                 InferencePlatform platform, const Token& token = {});
  BoundingBoxResponse boundingBoxLocalization(const std::string& what, const std::optional<std::string>& locationHint,
                                              const std::optional<std::string>& regionOfInterest,
                                              const std::optional<Rect>& roiBounds, const vision::Image* screenshot,
                                              InferencePlatform platform, const Token& token = {});
  AIExtractionResponse collectionItemExtraction(const std::string& listDescription,
                                                const std::vector<std::int64_t>& availableTileIds,
                                                const std::string& tileMetadata, const vision::Image* screenshot,
                                                InferencePlatform platform, const Token& token = {});
  DragPairwiseComparisonResponse dragTournamentComparison(const std::string& target, Point candidateA, Point candidateB,
                                                          const vision::Image& image, InferencePlatform platform,
                                                          const Token& token = {});
  DragPairwiseComparisonResponse dragTournamentValidation(const std::string& target, Point candidate,
                                                          const vision::Image& image, InferencePlatform platform,
                                                          const Token& token = {});
  CandidateTilesResponse dragBrainTargetResolution(const std::string& toDescription,
                                                   const std::vector<std::int64_t>& availableTileIds,
                                                   const std::optional<Point>& currentHandlePosition,
                                                   const std::optional<Rect>& trackBounds, const vision::Image& image,
                                                   InferencePlatform platform, const Token& token = {});
  DirectionGuidanceResponse dragBrainDirectionGuidance(const std::string& until, const std::string& whatDescription,
                                                       Point handlePosition,
                                                       const std::vector<std::map<std::string, std::string>>& dragHistory,
                                                       const vision::Image& image, InferencePlatform platform,
                                                       const Token& token = {});
  GoalDecompositionResponse goalDecomposition(const std::string& userPrompt, const std::optional<std::string>& suiteName,
                                              std::optional<std::int64_t> maxGoals, InferencePlatform platform,
                                              const std::optional<std::string>& bundleId,
                                              const std::optional<std::vector<ExistingTestDTO>>& existingTests,
                                              const Token& token = {});

  DistillAuthoredTestResponse distillAuthoredTest(const std::string& goalStatement,
                                                  const std::optional<std::string>& goalDetailedDescription,
                                                  InferencePlatform platform, bool goalReached,
                                                  const std::vector<DistillStepDTO>& committedSteps,
                                                  const Token& token = {});
  ExtractSessionUDIsResponse extractSessionUDIs(InferencePlatform platform, const std::vector<SessionTestDTO>& tests,
                                                const Token& token = {});

  const Dependencies& dependencies() const { return deps_; }

 private:
  explicit InferenceClient(Dependencies dependencies) : deps_(std::move(dependencies)) {}
  environment::HttpResponse sendWithRetry(const environment::HttpRequest& request, bool uploadCodes, const Token& token);
  std::string currentIdToken(const Token& token);
  LocalModelRegistry& localModels() const;
  void checkCancelled(const Token& token) const;
  void trackError(const std::string& code) const;

  Dependencies deps_;
};

}  // namespace quarnel::inference
