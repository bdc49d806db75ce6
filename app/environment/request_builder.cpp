/*
 * Fills in HttpRequest values for a transport to send later; nothing here touches the network. The
 * builders share a 60 second time-out and differ in headers and in the source of the body. Only
 * uploadRequest checks its address, while the other two copy it as given.
 */
#include "app/environment/request_builder.hpp"

#include <nlohmann/json.hpp>

#include "app/environment/quarnel_config.hpp"
#include "base/json_text.hpp"

namespace quarnel::environment {

// Throws base::JsonWriteError for a value JSON cannot express, such as NaN, so the builders that
// call it may throw too.
std::string compactJson(const nlohmann::json& value) { return base::writeJson(value); }

HttpRequest QuarnelRequestBuilder::cognitoRequest(std::string_view endpoint, std::string_view target,
                                                  const nlohmann::json& parameters) {
  HttpRequest request;
  request.url = endpoint;
  request.method = "POST";
  request.timeout = std::chrono::duration<double>(60.0);
  request.headers.set("Content-Type", "application/x-amz-json-1.1");
  request.headers.set("X-Amz-Target", target);
  request.body = compactJson(parameters);
  return request;
}

HttpRequest QuarnelRequestBuilder::authorizedJSONRequest(std::string_view url, std::string_view method,
                                                         const std::string* encodedBody,
                                                         const nlohmann::json* jsonObject, std::string_view token,
                                                         const HeaderList& headers) {
  HttpRequest request;
  request.url = std::string(url);
  request.method = std::string(method);
  request.timeout = std::chrono::duration<double>(60.0);
  request.headers.set("Content-Type", "application/json");
  request.headers.set("Authorization", "Bearer " + std::string(token));
  // Runs after the defaults so that a caller's value replaces them; placed earlier, the defaults
  // would win.
  for (const auto& [name, value] : headers) request.headers.set(name, value);
  // With neither pointer set the body keeps its default. Both pointers are used only during this
  // call.
  if (encodedBody) {
    request.body = *encodedBody;
  } else if (jsonObject) {
    request.body = compactJson(*jsonObject);
  }
  return request;
}

HttpRequest QuarnelRequestBuilder::uploadRequest(std::string_view urlString, std::string data,
                                                 std::string_view contentType) {
  // Throws before the request is built.
  if (!parseUrl(urlString)) throw QuarnelRequestBuilderError(std::string(urlString));
  HttpRequest request;
  request.url = std::string(urlString);
  request.method = "PUT";
  request.timeout = std::chrono::duration<double>(60.0);
  request.headers.set("Content-Type", contentType);
  request.body = std::move(data);
  return request;
}

}  // namespace quarnel::environment
