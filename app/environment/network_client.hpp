// Requests to the HTTP API on behalf of the signed-in user. A 401 makes the authentication
// manager refresh the tokens once and the request go out once more with the new ID token;
// failures become QuarnelNetworkError with a developer text and a user sentence.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/environment/http_transport.hpp"
#include "app/environment/request_builder.hpp"
#include "base/error.hpp"

namespace quarnel::environment {

class QuarnelAuthManager;

class QuarnelNetworkError : public Error {
 public:
  enum class Kind { httpError, decodingError, networkError, invalidResponse, noAuthToken, authenticationFailed };

  static QuarnelNetworkError httpError(std::int64_t statusCode, std::string data);
  static QuarnelNetworkError decodingError(const std::string& reason);
  static QuarnelNetworkError networkError(const UrlError& error);
  static QuarnelNetworkError of(Kind kind);

  Kind kind() const { return kind_; }
  std::int64_t statusCode() const { return statusCode_; }
  const std::string& data() const { return data_; }
  std::string errorDescription() const { return what(); }
  bool isAuthenticationFailure() const;
  std::string userMessage() const;
  // The user sentence of a transport failure; anything that is no UrlError counts as unknown.
  static std::string userMessageFor(const std::exception& error);

 private:
  QuarnelNetworkError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}
  Kind kind_;
  std::int64_t statusCode_ = 0;
  std::string data_;
  UrlErrorCode transportCode_ = UrlErrorCode::unknown;
};

// Reads a decoded answer; throws (any exception) when the JSON is not the wanted record,
// which becomes decodingError.
using JsonDecoder = std::function<void(const nlohmann::json&)>;

// Reads an ISO 8601 date of an answer strictly (whole seconds; a fraction is refused).
std::chrono::system_clock::time_point decodeAnswerDate(const nlohmann::json& value);

class QuarnelNetworkClient {
 public:
  // Throws Error without a transport. Without a live auth manager a 401 is not retried but
  // fails as authenticationFailed.
  QuarnelNetworkClient(std::shared_ptr<HttpTransport> transport, std::weak_ptr<QuarnelAuthManager> authManager);

  HttpResponse send(const HttpRequest& request);
  void perform(const HttpRequest& request, const JsonDecoder& decode);
  void performWithoutBody(const HttpRequest& request);

  void get(const std::string& url, const HeaderList& headers, const JsonDecoder& decode);
  void post(const std::string& url, const nlohmann::json& body, const HeaderList& headers, const JsonDecoder& decode);
  void put(const std::string& url, const nlohmann::json& body, const HeaderList& headers, const JsonDecoder& decode);
  void remove(const std::string& url, const HeaderList& headers);

 private:
  HttpRequest verbRequest(const std::string& url, const char* method, const nlohmann::json* body,
                          const HeaderList& headers) const;
  std::shared_ptr<HttpTransport> transport_;
  std::weak_ptr<QuarnelAuthManager> authManager_;
};

}  // namespace quarnel::environment
