// The fixed shapes of the system's own backend requests: a user-pool call in the AWS JSON 1.1
// protocol, an authorised JSON request to the HTTP API, and a plain upload of bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/environment/http_transport.hpp"
#include "base/error.hpp"

namespace quarnel::environment {

class QuarnelRequestBuilderError : public Error {
 public:
  enum class Kind { invalidURL };
  explicit QuarnelRequestBuilderError(std::string text) : Error("Invalid URL: " + text), text_(std::move(text)) {}
  Kind kind() const { return Kind::invalidURL; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct QuarnelRequestBuilder {
  // POST to the user-pool endpoint, path "/", time-out 60 s, exactly the headers
  // "Content-Type" and "X-Amz-Target", compact JSON body.
  static HttpRequest cognitoRequest(std::string_view endpoint, std::string_view target, const nlohmann::json& parameters);
  // JSON to the HTTP API with "Authorization: Bearer <token>"; `headers` may override both
  // headers. An encoded body (already JSON text) wins over a JSON object.
  static HttpRequest authorizedJSONRequest(std::string_view url, std::string_view method,
                                           const std::string* encodedBody, const nlohmann::json* jsonObject,
                                           std::string_view token, const HeaderList& headers = {});
  // PUT of the bytes unchanged; throws QuarnelRequestBuilderError for a text that is no URL.
  static HttpRequest uploadRequest(std::string_view urlString, std::string data, std::string_view contentType);
};

// JSON text of a value as every request body is written: compact.
std::string compactJson(const nlohmann::json& value);

}  // namespace quarnel::environment
