#include "app/inference/segmentation_client.hpp"

#include <cmath>
#include <future>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/sigv4_signer.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/internal/json_reading.hpp"
#include "app/inference/internal/url_paths.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/vision/image_utils.hpp"
#include "base/base64.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::inference {
using environment::HttpRequest;
using environment::HttpResponse;
using nlohmann::json;
using namespace internal;

namespace {

using internal::appendPathComponent;

using base::isValidUtf8;

// The standard alphabet only; a line break or any other stray character refuses the text.
std::optional<std::string> strictBase64Decode(std::string_view text) { return base::decodeBase64(text); }

}  // namespace

SegmentationResponse SegmentationResponse::decode(std::string_view body) {
  json value = base::parseJson(body);
  requireObject(value, "");
  SegmentationResponse out;
  out.success = reqBool(value, "success");
  out.maskBase64 = optString(value, "maskBase64");
  out.mimeType = optString(value, "mimeType");
  out.error = optString(value, "error");
  if (const json* usage = member(value, "usage")) {
    requireObject(*usage, "usage");
    out.usage = SegmentationUsage{reqString(*usage, "model"), reqString(*usage, "provider"), reqInt(*usage, "inputTokens"),
                                  reqInt(*usage, "outputTokens")};
  }
  if (const json* credits = member(value, "credits")) {
    requireObject(*credits, "credits");
    out.credits = CreditsInfo{reqDouble(*credits, "used"), reqDouble(*credits, "remaining"),
                              reqDouble(*credits, "creditToDollar")};
  }
  return out;
}

std::shared_ptr<SegmentationClient> SegmentationClient::create(Dependencies deps) {
  deps.requireComplete("SegmentationClient");
  return std::shared_ptr<SegmentationClient>(new SegmentationClient(std::move(deps)));
}

std::pair<vision::Image, std::optional<AISegmentationProvider>> SegmentationClient::segment(
    const vision::Image& screenshot) {
  auto idToken = validIdToken();
  auto shrunk = downscaledForUpload(screenshot);
  int width = shrunk.pixels.empty() ? static_cast<int>(shrunk.pointWidth) : shrunk.pixelWidth();
  int height = shrunk.pixels.empty() ? static_cast<int>(shrunk.pointHeight) : shrunk.pixelHeight();
  auto key = uploadImage(shrunk, idToken);
  auto credentials = deps_.identityPoolClient->credentials(idToken);
  auto answer = performSegmentationRequest(key, width, height, credentials, idToken, true);
  if (!answer.success || !answer.maskBase64) {
    throw SegmentationClientError::requestFailed(answer.error.value_or("Unknown error"));
  }
  auto made = provider(answer.usage);
  if (answer.credits) recordUsage("segmentation", made.value_or(AISegmentationProvider::gpt), answer.credits->used);
  auto bytes = strictBase64Decode(*answer.maskBase64);
  auto mask = bytes ? vision::ImageUtils::imageFromData(*bytes) : std::nullopt;
  if (!mask) throw SegmentationClientError::invalidResponse("Failed to decode mask from base64");
  return {std::move(*mask), made};
}

std::string SegmentationClient::validIdToken() {
  auto token = deps_.idToken();
  if (!token) throw SegmentationClientError::notAuthenticated();
  if (InferenceClient::isTokenExpired(*token, deps_.clock->now())) {
    deps_.refreshTokensCoalesced();
    if (auto renewed = deps_.idToken()) token = renewed;
  }
  return *token;
}

SegmentationClient::UploadIntent SegmentationClient::requestUploadIntent(const std::string& idToken) {
  HttpRequest request;
  request.url = appendPathComponent(environment::QuarnelConfig::httpApiBaseURL(), "inference/upload-intent");
  request.method = "POST";
  request.body = base::writeJson(json{{"mime", "image/jpeg"}});
  request.headers.set("Content-Type", "application/json");
  request.headers.set("Authorization", "Bearer " + idToken);
  auto answer = deps_.transport->send(request);
  if (answer.statusCode != 200) {
    throw SegmentationClientError::imageUploadFailed("Upload intent failed: " +
                                                     (isValidUtf8(answer.body) ? answer.body : std::string("Unknown")));
  }
  json value = base::parseJson(answer.body);
  requireObject(value, "");
  return {reqString(value, "key"), reqString(value, "putUrl"), reqString(value, "contentType")};
}

std::string SegmentationClient::uploadImage(const vision::Image& image, const std::string& idToken) {
  auto intent = requestUploadIntent(idToken);
  auto jpeg = vision::ImageUtils::encodeWithProperties(image, 0.8);
  if (!jpeg || jpeg->empty()) throw SegmentationClientError::imageUploadFailed("Failed to convert image to JPEG");
  if (!environment::parseUrl(intent.putUrl)) {
    throw SegmentationClientError::imageUploadFailed("Backend returned an invalid presigned URL");
  }
  HttpRequest request;
  request.url = intent.putUrl;
  request.method = "PUT";
  request.body = std::move(*jpeg);
  request.headers.set("Content-Type", intent.contentType);
  if (deps_.transport->send(request).statusCode != 200) throw SegmentationClientError::imageUploadFailed("S3 upload failed");
  return intent.key;
}

SegmentationResponse SegmentationClient::performSegmentationRequest(const std::string& imageS3Key, int width, int height,
                                                                    const environment::AWSCredentials& credentials,
                                                                    const std::string& idToken, bool allowReauth) {
  HttpRequest request;
  request.url = environment::QuarnelConfig::segmentationFunctionUrl();
  request.method = "POST";
  request.timeout = std::chrono::duration<double>(300.0);
  request.body = base::writeJson(json{{"imageS3Key", imageS3Key}, {"resolution", {{"width", width}, {"height", height}}}});
  request.headers.set("Content-Type", "application/json");
  request.headers.set("X-Id-Token", idToken);
  environment::SigV4Signer(credentials, "us-east-1", "lambda").sign(request, deps_.clock->now());
  auto answer = deps_.transport->send(request);
  if ((answer.statusCode == 401 || answer.statusCode == 403) && allowReauth) {
    deps_.refreshTokensCoalesced();
    auto renewed = deps_.idToken();
    if (!renewed) throw SegmentationClientError::notAuthenticated();
    auto fresh = deps_.identityPoolClient->forceRefresh(*renewed);
    return performSegmentationRequest(imageS3Key, width, height, fresh, *renewed, false);
  }
  if (answer.statusCode != 200) {
    throw SegmentationClientError::requestFailed("HTTP " + std::to_string(answer.statusCode) + ": " +
                                                 (isValidUtf8(answer.body) ? answer.body : std::string("Unknown error")));
  }
  return SegmentationResponse::decode(answer.body);
}

void SegmentationClient::recordUsage(const std::string& promptType, AISegmentationProvider provider, double creditsUsed) {
  AITokenUsage usage;
  usage.id = base::Uuid::random();
  usage.timestamp = deps_.clock->now();
  usage.model = "backend-credits";
  usage.provider = provider == AISegmentationProvider::gemini ? CostAIProvider::gemini : CostAIProvider::gpt;
  usage.requestType = AIRequestType::imageGeneration;
  usage.promptType = promptType;
  usage.actualCreditsUsed = creditsUsed;
  bookUsage(deps_.costs, deps_.mainLoop, std::move(usage));
}

vision::Image SegmentationClient::downscaledForUpload(const vision::Image& image) {
  double targetWidth = image.pointWidth * 0.75;
  double targetHeight = image.pointHeight * 0.75;
  if (!(targetWidth < image.pointWidth) && !(targetHeight < image.pointHeight)) return image;
  int width = static_cast<int>(std::floor(targetWidth));
  int height = static_cast<int>(std::floor(targetHeight));
  if (width <= 0 || height <= 0 || image.pixels.empty()) return image;
  vision::Image out;
  cv::resize(image.pixels, out.pixels, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  out.pointWidth = targetWidth;
  out.pointHeight = targetHeight;
  return out;
}

std::optional<AISegmentationProvider> SegmentationClient::provider(const std::optional<SegmentationUsage>& usage) {
  if (!usage) return std::nullopt;
  std::string name = base::lowercasedAscii(usage->provider);
  if (name == "gemini") return AISegmentationProvider::gemini;
  if (name == "gpt") return AISegmentationProvider::gpt;
  return std::nullopt;
}

}  // namespace quarnel::inference
