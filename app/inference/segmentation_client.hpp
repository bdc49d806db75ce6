// Screen segmentation by the backend: the screenshot, shrunk to three quarters, is uploaded
// once and a signed request asks the segmentation function for a mask whose regions are
// painted in flat colours. No request is retried; one re-authentication follows a refusal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/environment/http_transport.hpp"
#include "app/inference/backend_client_dependencies.hpp"
#include "app/inference/inference_envelope.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/executor.hpp"

namespace quarnel::environment {
class IdentityPoolClient;
struct AWSCredentials;
}  // namespace quarnel::environment

namespace quarnel::inference {

class CostAccounting;

class SegmentationClientError : public Error {
 public:
  enum class Kind { imageUploadFailed, requestFailed, invalidResponse, notAuthenticated };
  static SegmentationClientError imageUploadFailed(const std::string& m) {
    return {Kind::imageUploadFailed, m, "Image upload failed: " + m};
  }
  static SegmentationClientError requestFailed(const std::string& m) {
    return {Kind::requestFailed, m, "Segmentation request failed: " + m};
  }
  static SegmentationClientError invalidResponse(const std::string& m) {
    return {Kind::invalidResponse, m, "Invalid response: " + m};
  }
  static SegmentationClientError notAuthenticated() { return {Kind::notAuthenticated, "", "User is not authenticated"}; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  SegmentationClientError(Kind kind, std::string message, const std::string& description)
      : Error(description), kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

using vision::AISegmentationProvider;  // which model answered a segmentation

struct SegmentationUsage {
  std::string model;
  std::string provider;
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
};

struct SegmentationResponse {
  bool success = false;
  std::optional<std::string> maskBase64, mimeType, error;
  std::optional<SegmentationUsage> usage;
  std::optional<CreditsInfo> credits;
  static SegmentationResponse decode(std::string_view body);
};

class SegmentationClient {
 public:
  using Dependencies = BackendClientDependencies;
  // Throws Error naming the first missing dependency.
  static std::shared_ptr<SegmentationClient> create(Dependencies dependencies);

  // (mask, provider); throws SegmentationClientError or the unchanged errors below it.
  std::pair<vision::Image, std::optional<AISegmentationProvider>> segment(const vision::Image& screenshot);

  std::string validIdToken();
  std::string uploadImage(const vision::Image& image, const std::string& idToken);
  struct UploadIntent {
    std::string key, putUrl, contentType;
  };
  UploadIntent requestUploadIntent(const std::string& idToken);
  SegmentationResponse performSegmentationRequest(const std::string& imageS3Key, int width, int height,
                                                  const environment::AWSCredentials& credentials,
                                                  const std::string& idToken, bool allowReauth);
  void recordUsage(const std::string& promptType, AISegmentationProvider provider, double creditsUsed);
  // Three quarters of the point size in each dimension, whole pixels.
  static vision::Image downscaledForUpload(const vision::Image& image);
  static std::optional<AISegmentationProvider> provider(const std::optional<SegmentationUsage>& usage);

 private:
  explicit SegmentationClient(Dependencies dependencies) : deps_(std::move(dependencies)) {}
  Dependencies deps_;
};

}  // namespace quarnel::inference
