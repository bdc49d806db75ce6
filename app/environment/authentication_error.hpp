// The error of every user-pool flow, with a developer text and the sentence the sign-in,
// sign-up, confirmation and password screens show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quarnel::environment {

class QuarnelAuthenticationError : public Error {
 public:
  enum class Kind { cognitoError, noRefreshToken, invalidCredentials, userNotConfirmed, userNotFound, bootstrapNotConfigured };

  // The user's sentence and the unconfirmed test read `message` alone.
  static QuarnelAuthenticationError cognitoError(std::string message, std::int64_t statusCode);
  static QuarnelAuthenticationError of(Kind kind);

  Kind kind() const { return kind_; }
  // For cognitoError: the service's message (or what the manager composed) and the HTTP
  // status, -1 when the answer was not HTTP.
  const std::string& message() const { return message_; }
  std::int64_t statusCode() const { return statusCode_; }

  // The developer text (also what()).
  std::string errorDescription() const { return what(); }
  std::string userMessage() const;
  bool isUserNotConfirmed() const;

  // The user sentence for the error text of a failed user-pool call; first matching row wins.
  static std::string userMessageForCognitoException(std::string_view errorText);

 private:
  QuarnelAuthenticationError(Kind kind, std::string message, std::int64_t statusCode, const std::string& description)
      : Error(description), kind_(kind), message_(std::move(message)), statusCode_(statusCode) {}

  Kind kind_;
  std::string message_;
  std::int64_t statusCode_ = 0;
};

}  // namespace quarnel::environment
