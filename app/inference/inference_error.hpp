// The error of every failure the inference client raises itself, with the text a user sees.
// Failures of the layers below (URL loading, credentials, signing, JSON) pass through as
// their own types so that callers can still tell a lost connection from a refusal.
#pragma once

#include <string>

#include "base/error.hpp"

namespace quarnel::inference {

class InferenceError : public Error {
 public:
  enum class Kind { imageUploadFailed, signingFailed, requestFailed, invalidResponse, serviceUnavailable, notAuthenticated };

  static InferenceError imageUploadFailed(const std::string& message) {
    return {Kind::imageUploadFailed, message, "Image upload failed: " + message};
  }
  static InferenceError signingFailed(const std::string& message) {
    return {Kind::signingFailed, message, "Request signing failed: " + message};
  }
  static InferenceError requestFailed(const std::string& message) {
    return {Kind::requestFailed, message, "Request failed: " + message};
  }
  static InferenceError invalidResponse(const std::string& message) {
    return {Kind::invalidResponse, message, "Invalid response: " + message};
  }
  static InferenceError serviceUnavailable(long statusCode) {
    InferenceError error{Kind::serviceUnavailable, "",
                         "Quarnel's AI service is temporarily unavailable (HTTP " + std::to_string(statusCode) + ")"};
    error.statusCode_ = statusCode;
    return error;
  }
  static InferenceError notAuthenticated() { return {Kind::notAuthenticated, "", "User is not authenticated"}; }

  Kind kind() const { return kind_; }
  // The case's payload text (empty for the cases without one).
  const std::string& message() const { return message_; }
  long statusCode() const { return statusCode_; }
  std::string errorDescription() const { return what(); }

 private:
  InferenceError(Kind kind, std::string message, const std::string& description)
      : Error(description), kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
  long statusCode_ = 0;
};

}  // namespace quarnel::inference
