/*
 * Sends prompts to the inference backend, lets a local model answer when the backend delegates the
 * work, and turns the answers into results or errors. Each prompt method first obtains an ID
 * token; one with a screenshot then asks for an upload intent, which leads to either a stored
 * image key or a finished local answer. Other calls go through performSignedRequest, which may
 * renew the sign-in once and passes answers on to handleResponse. A delegated answer makes
 * handleResponse call performSignedRequest again, to report the local run or to ask the cloud
 * instead. Decoded answers leave their metadata with the tracker and their credits with cost
 * accounting.
 */
#include "app/inference/inference_client.hpp"

#include <future>

#include <nlohmann/json.hpp>

#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/sigv4_signer.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/internal/json_reading.hpp"
#include "app/inference/internal/url_paths.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/vision/image_utils.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::inference {
using environment::HttpRequest;
using environment::HttpResponse;
using environment::UrlError;
using environment::UrlErrorCode;
using nlohmann::json;

namespace {

using internal::appendPathComponent;

constexpr double kJpegCompression = 0.8;
// Set on the request, so it applies to each attempt and not to the whole call. An upload that
// times out three times takes about 181 seconds: three times 60 plus pauses of 0.4 and 0.8.
constexpr std::chrono::duration<double> kRequestTimeout{60.0};

using base::isValidUtf8;

// Error bodies can hold arbitrary bytes; text that is not valid UTF-8 is replaced as a whole, so
// it never gets into an error message.
std::string bodyText(const std::string& body, const char* fallback) { return isValidUtf8(body) ? body : fallback; }


// Ignores ASCII case, so "Gemini" and "gemini" match alike. Missing metadata and unknown names are
// both booked as gpt.
CostAIProvider providerOf(const InferenceResponse& response) {
  if (!response.meta) return CostAIProvider::gpt;
  std::string name = base::lowercasedAscii(response.meta->provider);
  if (name == "gemini") return CostAIProvider::gemini;
  if (name == "claude") return CostAIProvider::claude;
  if (name == "bedrock") return CostAIProvider::bedrock;
  return CostAIProvider::gpt;
}

// Arrays, numbers and malformed text all become {}, so callers can add members by key; on an array
// or a number that would throw.
json objectOrEmpty(std::string_view text) {
  auto parsed = base::tryParseJson(text);
  return parsed && parsed->is_object() ? *parsed : json::object();
}

void logLine(base::LogLevel level, const std::string& text) { base::log(level, base::LogTag::InferenceClient, "InferenceClient", text); }

}  // namespace

// --- Set-up --------------------------------------------------------------------------------

std::shared_ptr<InferenceClient> InferenceClient::create(Dependencies deps) {
  // The methods below use these collaborators without null checks, so this is the place that has
  // to refuse an incomplete set.
  deps.requireComplete("InferenceClient");
  if (!deps.localModels) throw Error("InferenceClient needs a local model registry");
  if (!deps.metaTracker) throw Error("InferenceClient needs a meta tracker");
  if (!deps.analytics) throw Error("InferenceClient needs an analytics client");
  return std::shared_ptr<InferenceClient>(new InferenceClient(std::move(deps)));
}

// These four codes mean that no connection came about, so the server has not seen the request and
// sending it again cannot run a prompt twice.
bool InferenceClient::isRetryableURLError(UrlErrorCode code) {
  return code == UrlErrorCode::notConnectedToInternet || code == UrlErrorCode::cannotConnectToHost ||
         code == UrlErrorCode::cannotFindHost || code == UrlErrorCode::dnsLookupFailed;
}

// Adds two codes after which the server may already have acted. That suits the upload steps, where
// a repeated PUT writes the same bytes to the same URL; signed prompt requests use the narrower
// list.
bool InferenceClient::isUploadRetryableURLError(UrlErrorCode code) {
  return isRetryableURLError(code) || code == UrlErrorCode::networkConnectionLost || code == UrlErrorCode::timedOut;
}

bool InferenceClient::isTokenExpired(std::string_view idToken, base::Date now) {
  auto bytes = environment::decodeJWTPayload(idToken);
  // Whatever cannot be read, here or in the checks below, counts as expired, which makes the
  // caller ask for a fresh token.
  if (!bytes) return true;
  auto parsed = base::tryParseJson(*bytes);
  if (!parsed || !parsed->is_object()) return true;
  auto exp = parsed->find("exp");
  if (exp == parsed->end() || !exp->is_number()) return true;
  auto expiry = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::duration<double>(exp->get<double>())));
  // Tokens count as expired five minutes early, so one does not run out halfway through a call. At
  // 12:00:00 a token ending at 12:04:59 is expired, while one ending at 12:05:00 still passes.
  return expiry < now + std::chrono::seconds(300);
}

LocalModelRegistry& InferenceClient::localModels() const { return *deps_.localModels; }

void InferenceClient::checkCancelled(const Token& token) const {
  // Cancellation travels as a UrlError whose code is in neither retry list, so sendWithRetry does
  // not try again after it.
  if (token.isCancelled()) throw UrlError(UrlErrorCode::cancelled);
}

void InferenceClient::trackError(const std::string& code) const { deps_.analytics->trackError("inference", code); }

HttpResponse InferenceClient::sendWithRetry(const HttpRequest& request, bool uploadCodes, const Token& token) {
  checkCancelled(token);
  // Makes at most three attempts: a failure, 400 ms, a failure, 800 ms, and a third failure that
  // is thrown on as it came. Only a UrlError leads to another attempt; an answer with any HTTP
  // status is returned for the caller to judge.
  for (int attempt = 1;; ++attempt) {
    try {
      return deps_.transport->send(request, token);
    } catch (const UrlError& error) {
      bool retryable = uploadCodes ? isUploadRetryableURLError(error.code()) : isRetryableURLError(error.code());
      if (!retryable || attempt >= 3) throw;
      logLine(base::LogLevel::info, "Connectivity failure on attempt " + std::to_string(attempt) + " (" + error.what() +
                                        "), retrying");
      // A false result means the pause was cut short, which is reported as a cancellation and not
      // as the connection failure before it.
      if (!deps_.clock->sleepFor(std::chrono::milliseconds(400 * attempt), token)) throw UrlError(UrlErrorCode::cancelled);
      checkCancelled(token);
    }
  }
}

// --- Request pipeline ----------------------------------------------------------------------

HttpResponse InferenceClient::performSignedRequest(const std::string& body, const std::string& idToken,
                                                   const vision::Image* image, bool allowReauth, const Token& token) {
  auto credentials = deps_.identityPoolClient->credentials(idToken);
  // The signature is computed from the request as it stands, so URL, method, body and headers must
  // be complete before sign is called. A change afterwards could make the backend refuse it.
  HttpRequest request;
  request.url = environment::QuarnelConfig::inferenceFunctionUrl();
  request.method = "POST";
  request.body = body;
  request.timeout = kRequestTimeout;
  request.headers.set("Content-Type", "application/json");
  request.headers.set("X-Id-Token", idToken);
  // Region and service are those of the function URL itself, not of the configuration.
  environment::SigV4Signer(credentials, "us-east-1", "lambda").sign(request, deps_.clock->now());

  HttpResponse answer = sendWithRetry(request, false, token);
  long status = answer.statusCode;
  if ((status == 401 || status == 403) && allowReauth) {
    logLine(base::LogLevel::info, "Inference request refused with HTTP " + std::to_string(status) + ", re-authenticating");
    // The order matters. The refresh reports no outcome, so only reading the token again shows
    // whether a user is still signed in, and the identity pool needs that new token to replace its
    // credentials.
    deps_.refreshTokensCoalesced();
    auto renewed = deps_.idToken();
    if (!renewed) throw InferenceError::notAuthenticated();
    deps_.identityPoolClient->forceRefresh(*renewed);
    // Passing false limits this to one renewal. A second 401 or 403 goes through handleResponse
    // and reaches the caller as an ordinary answer with that status.
    return performSignedRequest(body, *renewed, image, false, token);
  }
  // Overload and server faults leave as exceptions, so the status checks in the callers see only
  // 200 and the remaining codes, such as 400 or a repeated 403.
  if (status == 429 || (status >= 500 && status <= 599)) throw InferenceError::serviceUnavailable(status);
  return handleResponse(std::move(answer), body, idToken, image, token);
}

HttpResponse InferenceClient::handleResponse(HttpResponse answer, const std::string& requestBody,
                                             const std::string& idToken, const vision::Image* image,
                                             const Token& token) {
  // Error answers pass through untouched; the callers word their own messages from status and
  // body.
  if (answer.statusCode != 200) return answer;
  std::optional<LocalModelRequest> localRequest;
  try {
    localRequest = InferenceResponse::decode(answer.body).localRequest;
  } catch (const std::exception&) {
    return answer;  // not an envelope: the caller reads the bytes as they came
  }
  if (!localRequest) return answer;

  json requestEnvelope = objectOrEmpty(requestBody);
  try {
    // The body is replaced by the finished local answer while the status stays 200, so the caller
    // decodes it just as it would a cloud answer.
    answer.body = reportLocalUsage(*localRequest, image, requestEnvelope, objectOrEmpty(answer.body), idToken,
                                   std::nullopt, token);
    return answer;
  } catch (const InferenceError&) {
    // An InferenceError, such as a refused usage report, ends the call. Other failures, such as a
    // model that could not run, fall through to the cloud.
    throw;
  } catch (const std::exception& error) {
    logLine(base::LogLevel::info, std::string("Local run failed, asking the cloud instead: ") + error.what());
  }
  localModels().pullMissingModel(*localRequest, token);
  // Withdraws the offer of local engines before asking again. With the offer still in place the
  // backend could delegate once more, and a failing model would be tried over and over.
  requestEnvelope["hasLocalSupport"] = false;
  requestEnvelope["localEngines"] = json::array();
  return performSignedRequest(serializeJson(requestEnvelope), idToken, nullptr, true, token);
}

// Returns the body of a 200 answer and throws for everything else. Statuses 429 and 5xx arrive
// here as exceptions and are only logged, while others, such as 400, are also tracked as
// "http_400".
std::string InferenceClient::sendRawRequest(PromptType promptType, InferencePlatform platform, const json& params,
                                            const std::string& idToken, const vision::Image* image,
                                            const std::vector<std::string>& localEngines, const Token& token) {
  // Local support is derived from the engine list, so an empty list asks for a cloud answer.
  auto envelope = makeInferenceEnvelope(promptType, platform, params, !localEngines.empty(), localEngines);
  const std::string type(wireName(promptType));
  HttpResponse answer;
  try {
    answer = performSignedRequest(serializeJson(envelope), idToken, image, true, token);
  } catch (const std::exception& error) {
    logLine(base::LogLevel::warn, "AI request " + type + " failed: " + error.what());
    throw;
  }
  logLine(answer.statusCode == 200 ? base::LogLevel::info : base::LogLevel::warn,
          "AI request " + type + " answered HTTP " + std::to_string(answer.statusCode));
  if (answer.statusCode == 200) return answer.body;
  trackError("http_" + std::to_string(answer.statusCode));
  throw InferenceError::requestFailed("HTTP " + std::to_string(answer.statusCode) + ": " +
                                      bodyText(answer.body, "Unknown error"));
}

// --- Local route and usage -----------------------------------------------------------------

std::string InferenceClient::reportLocalUsage(const LocalModelRequest& request, const vision::Image* image,
                                              json requestEnvelope, json answer, const std::string& idToken,
                                              const std::optional<std::string>& requestId, const Token& token) {
  // An id from the upload intent ties the report to that intent; without one the report gets a
  // fresh id.
  std::string id = requestId.value_or(base::Uuid::random().string());
  // The model runs before anything is reported. If it throws, no usage has been sent and the
  // caller can still turn to the cloud.
  LocalRunResult run = localModels().runRequest(request, image, token);
  // The envelope is this method's own copy, so the caller's fallback request does not carry the
  // report.
  requestEnvelope["localReport"] = json{{"requestId", id},
                                        {"inputTokens", run.inputTokens},
                                        {"outputTokens", run.outputTokens},
                                        {"hasImage", image != nullptr},
                                        {"engine", request.engine.value_or("ollama")}};
  auto report = performSignedRequest(serializeJson(requestEnvelope), idToken, nullptr, true, token);
  auto parsed = base::tryParseJson(report.body);
  // Without credits in the reply the run counts as unreported, even with status 200.
  if (report.statusCode == 200 && parsed && parsed->is_object() && parsed->contains("credits")) {
    if (!answer.is_object()) answer = json::object();
    answer["result"] = run.result.toJson();
    // Completes the delegating answer in place: {"localRequest", "meta"} becomes {"meta",
    // "result", "success", "credits"}. A leftover localRequest would make the finished answer look
    // delegated still.
    answer.erase("localRequest");
    answer["success"] = true;
    answer["credits"] = (*parsed)["credits"];
    return serializeJson(answer);
  }
  // Being an InferenceError, this passes through the fallbacks in handleResponse and
  // requestUploadIntentForPrompt, so a failed report does not set off a second, cloud run of the
  // same prompt.
  throw InferenceError::requestFailed("Local usage report failed (HTTP " + std::to_string(report.statusCode) + ")");
}

void InferenceClient::recordUsage(const InferenceResponse& response, PromptType promptType) {
  // An answer without credits books nothing, so callers may pass any decoded response.
  if (!response.credits) return;
  AITokenUsage usage;
  usage.id = base::Uuid::random();
  usage.timestamp = deps_.clock->now();
  usage.model = "backend-credits";
  usage.provider = providerOf(response);
  usage.requestType = AIRequestType::multimodalCompletion;
  usage.promptType = std::string(wireName(promptType));
  usage.actualCreditsUsed = response.credits->used;
  // The main-loop hop goes along because prompts may run on another thread than the one cost
  // accounting lives on.
  bookUsage(deps_.costs, deps_.mainLoop, std::move(usage));
}

// --- Screenshot upload ---------------------------------------------------------------------

std::pair<std::string, std::string> InferenceClient::uploadImage(const vision::Image* image, const Token& token) {
  // With a null image the method only supplies a usable token; the prompt methods below call it
  // that way before anything else.
  auto idToken = deps_.idToken();
  if (!idToken) throw InferenceError::notAuthenticated();
  if (isTokenExpired(*idToken, deps_.clock->now())) {
    deps_.refreshTokensCoalesced();
    // If the refresh brings no token, the old one stays in use. Should the backend refuse it, the
    // request's own renewal step deals with that.
    if (auto renewed = deps_.idToken()) idToken = renewed;
  }
  if (!image) return {*idToken, ""};
  auto intent = requestUploadIntent(*idToken, "image/jpeg", std::nullopt, true, token);
  auto key = putToPresignedURL(*image, intent, token);
  // Asking for the intent may have renewed the token, so it is read once more and the caller gets
  // the latest one.
  auto latest = deps_.idToken();
  return {latest.value_or(*idToken), key};
}

InferenceUploadIntent InferenceUploadIntent::decode(std::string_view body) {
  using namespace internal;
  json value = base::parseJson(body);
  requireObject(value, "");
  InferenceUploadIntent intent;
  // The key, the URL and the content type are required, and decoding throws if one is absent. The
  // rest is optional; a localRequest is what later sends the prompt down the local route.
  intent.key = reqString(value, "key");
  intent.putUrl = reqString(value, "putUrl");
  intent.contentType = reqString(value, "contentType");
  intent.requestId = optString(value, "requestId");
  if (const json* local = member(value, "localRequest")) intent.localRequest = LocalModelRequest::fromJson(*local);
  if (const json* meta = member(value, "meta")) intent.meta = core::AnyCodable::fromJson(*meta, "meta");
  return intent;
}

InferenceUploadIntent InferenceClient::requestUploadIntent(const std::string& idToken, const std::string& contentType,
                                                           const std::optional<PromptContext>& context,
                                                           bool allowReauth, const Token& token) {
  // Without a prompt context the body is just {"mime": "image/jpeg"} and offers no local engines.
  json body{{"mime", contentType}};
  if (context) {
    auto engines = localModels().enabledEngines();
    body = makeInferenceEnvelope(context->promptType, context->platform,
                                 context->params ? *context->params : json::object(), !engines.empty(), engines);
    // The envelope has replaced the first body, so the type has to be added again.
    body["mime"] = contentType;
  }
  HttpRequest request;
  request.url = appendPathComponent(environment::QuarnelConfig::httpApiBaseURL(), "inference/upload-intent");
  request.method = "POST";
  request.timeout = kRequestTimeout;
  request.body = serializeJson(body);
  request.headers.set("Content-Type", "application/json");
  request.headers.set("Authorization", "Bearer " + idToken);

  HttpResponse answer = sendWithRetry(request, true, token);
  if (answer.statusCode == 200) return InferenceUploadIntent::decode(answer.body);
  // Built before the second attempt, so that the first refusal is still at hand if that attempt
  // fails too.
  auto failure = InferenceError::imageUploadFailed("Upload intent failed (HTTP " + std::to_string(answer.statusCode) +
                                                   "): " + bodyText(answer.body, "Unknown"));
  // Only 401 leads to a renewal here, while performSignedRequest also renews on 403. The second
  // attempt passes false, so there is no third.
  if (answer.statusCode == 401 && allowReauth) {
    deps_.refreshTokensCoalesced();
    if (auto renewed = deps_.idToken()) {
      try {
        return requestUploadIntent(*renewed, contentType, context, false, token);
      } catch (const std::exception&) {
        // The first refusal says more about the account than the second attempt's failure.
      }
    }
  }
  throw failure;
}

std::string InferenceClient::putToPresignedURL(const vision::Image& image, const InferenceUploadIntent& intent,
                                               const Token& token) {
  auto jpeg = vision::ImageUtils::encodeWithProperties(image, kJpegCompression);
  // An empty encoding counts as a failure too; otherwise an empty object would be stored under the
  // key.
  if (!jpeg || jpeg->empty()) throw InferenceError::imageUploadFailed("Failed to convert image to JPEG");
  // Checked before sending, so a malformed URL is reported as an upload failure and not as a
  // connection problem.
  if (!environment::parseUrl(intent.putUrl)) {
    throw InferenceError::imageUploadFailed("Backend returned an invalid presigned URL");
  }
  HttpRequest request;
  request.url = intent.putUrl;
  request.method = "PUT";
  request.timeout = kRequestTimeout;
  request.body = std::move(*jpeg);
  // A presigned URL may cover the content type, and S3 refuses a PUT that differs from what was
  // signed. The header therefore repeats the intent's value. No token is sent, since the URL
  // carries its own authorization.
  request.headers.set("Content-Type", intent.contentType);
  HttpResponse answer = sendWithRetry(request, true, token);
  if (answer.statusCode != 200) throw InferenceError::imageUploadFailed("S3 upload failed");
  return intent.key;
}

InferenceUploadOutcome InferenceClient::requestUploadIntentForPrompt(PromptType promptType, InferencePlatform platform,
                                                                     const json& params, const vision::Image& image,
                                                                     const std::string& idToken, const Token& token) {
  auto intent = requestUploadIntent(idToken, "image/jpeg", PromptContext{promptType, platform, &params}, true, token);
  // Without a localRequest the screenshot is uploaded at once. With one, nothing is uploaded
  // unless the local run fails, so the image can stay on this machine.
  if (!intent.localRequest) return {InferenceUploadOutcome::Uploaded{putToPresignedURL(image, intent, token)}};
  auto envelope = makeInferenceEnvelope(promptType, platform, params, true, localModels().enabledEngines());
  // The intent's metadata is the base onto which reportLocalUsage writes result and credits, so a
  // local answer keeps its meta like a cloud one.
  json metadata = intent.meta ? json{{"meta", intent.meta->toJson()}} : json::object();
  try {
    return {InferenceUploadOutcome::LocalResponse{
        reportLocalUsage(*intent.localRequest, &image, envelope, metadata, idToken, intent.requestId, token)}};
  } catch (const InferenceError&) {
    // As in handleResponse, an InferenceError is final; other failures lead to the upload below.
    throw;
  } catch (const std::exception& error) {
    logLine(base::LogLevel::info, std::string("Local run failed, uploading the screenshot instead: ") + error.what());
  }
  localModels().pullMissingModel(*intent.localRequest, token);
  // The intent already holds an upload URL, so the fallback uses that one and needs no second
  // request.
  return {InferenceUploadOutcome::Uploaded{putToPresignedURL(image, intent, token)}};
}

// --- Typed prompt call ---------------------------------------------------------------------

core::AnyCodable InferenceClient::performTypedPrompt(PromptType promptType, InferencePlatform platform,
                                                     const ParamsBuilder& params, const vision::Image* screenshot,
                                                     const std::string& missingResultMessage, const Token& token) {
  auto idToken = uploadImage(nullptr, token).first;
  auto checkStatus = [this](const HttpResponse& answer) {
    if (answer.statusCode == 200) return;
    trackError("http_" + std::to_string(answer.statusCode));
    throw InferenceError::requestFailed("HTTP " + std::to_string(answer.statusCode) + ": " +
                                        bodyText(answer.body, "Unknown error"));
  };

  InferenceResponse response;
  if (screenshot) {
    // No image key exists yet, so the parameters are built with an empty one; after an upload they
    // are built again with the real key.
    auto outcome = requestUploadIntentForPrompt(promptType, platform, params(""), *screenshot, idToken, token);
    if (auto* local = std::get_if<InferenceUploadOutcome::LocalResponse>(&outcome.value)) {
      response = InferenceResponse::decode(local->body);
    } else {
      const auto& key = std::get<InferenceUploadOutcome::Uploaded>(outcome.value).key;
      // The screenshot is uploaded by now, so this request offers no local engines and asks the
      // cloud directly.
      auto envelope = makeInferenceEnvelope(promptType, platform, params(key), false, {});
      auto answer = performSignedRequest(serializeJson(envelope), idToken, screenshot, true, token);
      checkStatus(answer);
      response = InferenceResponse::decode(answer.body);
    }
  } else {
    auto engines = localModels().enabledEngines();
    auto envelope = makeInferenceEnvelope(promptType, platform, params(""), !engines.empty(), engines);
    auto answer = performSignedRequest(serializeJson(envelope), idToken, nullptr, true, token);
    checkStatus(answer);
    response = InferenceResponse::decode(answer.body);
  }

  // Recorded before the success check, so failed answers leave their metadata as well.
  response.recordMeta(*deps_.metaTracker, wireName(promptType), std::nullopt);
  if (!response.success) {
    trackError("success_false");
    throw InferenceError::requestFailed(response.error.value_or("Unknown error"));
  }
  // Credits are booked before the result is looked at: an answer without a usable result has still
  // been charged for.
  if (response.credits) recordUsage(response, promptType);
  // An explicit JSON null is treated like a missing result, so the caller never receives null.
  if (!response.result || response.result->isNull()) throw InferenceError::invalidResponse(missingResultMessage);
  return *response.result;
}

core::AnyCodable InferenceClient::performPlannerPrompt(PromptType promptType, InferencePlatform platform,
                                                       const ParamsBuilder& params, const vision::Image& screenshot,
                                                       const Token& token) {
  // A builder may return something other than an object; such parameters are sent as {}.
  auto toObject = [](json value) { return value.is_object() ? value : json::object(); };
  auto idToken = uploadImage(nullptr, token).first;
  auto outcome =
      requestUploadIntentForPrompt(promptType, platform, toObject(params("")), screenshot, idToken, token);
  std::string body;
  if (auto* local = std::get_if<InferenceUploadOutcome::LocalResponse>(&outcome.value)) {
    body = local->body;
  } else {
    const auto& key = std::get<InferenceUploadOutcome::Uploaded>(outcome.value).key;
    // sendRawRequest throws for any status but 200, so unlike in performTypedPrompt no status
    // check follows.
    body = sendRawRequest(promptType, platform, toObject(params(key)), idToken, &screenshot, {}, token);
  }
  auto response = InferenceResponse::decode(body);
  response.recordMeta(*deps_.metaTracker, wireName(promptType), std::nullopt);
  if (!response.success) {
    trackError("success_false");
    throw InferenceError::requestFailed(response.error.value_or("Unknown error"));
  }
  if (response.credits) recordUsage(response, promptType);
  if (!response.result || response.result->isNull()) {
    throw InferenceError::invalidResponse(std::string(wireName(promptType)) + ": missing result");
  }
  return *response.result;
}

core::AnyCodable InferenceClient::performAuthoringPrompt(PromptType promptType, InferencePlatform platform,
                                                         const json& params, const Token& token) {
  auto idToken = uploadImage(nullptr, token).first;
  auto engines = localModels().enabledEngines();
  auto envelope = makeInferenceEnvelope(promptType, platform, params, !engines.empty(), engines);
  auto answer = performSignedRequest(serializeJson(envelope), idToken, nullptr, true, token);
  // Failures here and below reach the caller as exceptions only; the typed and planner prompts
  // also send them to analytics.
  if (answer.statusCode != 200) {
    throw InferenceError::requestFailed("HTTP " + std::to_string(answer.statusCode) + ": " +
                                        bodyText(answer.body, "Unknown error"));
  }
  auto response = InferenceResponse::decode(answer.body);
  response.recordMeta(*deps_.metaTracker, wireName(promptType), std::nullopt);
  if (!response.success) throw InferenceError::requestFailed(response.error.value_or("Unknown error"));
  // Booked ahead of the result check, as in the other prompts; recordUsage itself skips answers
  // without credits.
  recordUsage(response, promptType);
  if (!response.result || response.result->isNull()) {
    throw InferenceError::invalidResponse(std::string(wireName(promptType)) + ": missing result");
  }
  return *response.result;
}

}  // namespace quarnel::inference
