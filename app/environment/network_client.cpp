/*
 * Sends the backend's JSON requests and turns failed answers into errors that carry both a
 * diagnostic text and a wording for the user. The verb methods build a request with verbRequest
 * and pass it to perform, or to performWithoutBody when no answer is decoded; both go through
 * send. On a 401, send has the auth manager refresh the tokens and repeats the request once.
 * Exceptions from the transport are not caught here and reach the caller as they are.
 */
#include "app/environment/network_client.hpp"

#include <nlohmann/json.hpp>

#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

namespace quarnel::environment {
using nlohmann::json;

// The body joins the description when it is non-empty valid UTF-8: 404 with "no such item" reads
// "HTTP 404: no such item", otherwise "HTTP error 404". The raw bytes are kept either way. The
// description has to be built before data is moved into the error.
QuarnelNetworkError QuarnelNetworkError::httpError(std::int64_t statusCode, std::string data) {
  std::string description = !data.empty() && base::isValidUtf8(data)
                                ? "HTTP " + std::to_string(statusCode) + ": " + data
                                : "HTTP error " + std::to_string(statusCode);
  QuarnelNetworkError error(Kind::httpError, description);
  error.statusCode_ = statusCode;
  error.data_ = std::move(data);
  return error;
}

QuarnelNetworkError QuarnelNetworkError::decodingError(const std::string& reason) {
  return {Kind::decodingError, "Failed to decode response: " + reason};
}

QuarnelNetworkError QuarnelNetworkError::networkError(const UrlError& cause) {
  QuarnelNetworkError error(Kind::networkError, std::string("Network error: ") + cause.what());
  // Keeps the code beside the text, because userMessage chooses its wording from the code.
  error.transportCode_ = cause.code();
  return error;
}

// Serves the kinds that need no details. A kind outside the three cases comes back as
// invalidResponse, so the resulting kind can differ from the one passed in.
QuarnelNetworkError QuarnelNetworkError::of(Kind kind) {
  switch (kind) {
    case Kind::invalidResponse: return {kind, "Invalid server response"};
    case Kind::noAuthToken: return {kind, "No authentication token available"};
    case Kind::authenticationFailed: return {kind, "Authentication failed"};
    default: break;
  }
  return {Kind::invalidResponse, "Invalid server response"};
}

// Counts 403 as well as 401, although send refreshes tokens for 401 alone.
bool QuarnelNetworkError::isAuthenticationFailure() const {
  if (kind_ == Kind::httpError) return statusCode_ == 401 || statusCode_ == 403;
  return kind_ == Kind::noAuthToken || kind_ == Kind::authenticationFailed;
}

// Gives fixed wording by kind and status and never includes the server's body or the decoder's
// reason; those stay in the description. The order of the status tests matters: 504 has to be
// matched as a time-out before the 500 to 599 range would take it.
std::string QuarnelNetworkError::userMessage() const {
  constexpr const char* kSessionEnded = "Your session has ended. Please sign in again.";
  switch (kind_) {
    case Kind::httpError:
      if (statusCode_ == 401 || statusCode_ == 403) return kSessionEnded;
      if (statusCode_ == 404) return "We couldn't find what you were looking for.";
      if (statusCode_ == 408 || statusCode_ == 504)
        return "The request took too long. Please check your connection and try again.";
      if (statusCode_ == 429) return "You've made too many requests in a short time. Please wait a moment and try again.";
      if (statusCode_ >= 500 && statusCode_ <= 599) return "Quarnel is having trouble right now. Please try again in a moment.";
      return "We couldn't complete that request. Please try again.";
    case Kind::decodingError:
      return "Quarnel received an unexpected response. Please try again. If this keeps happening, contact support.";
    // Rebuilds a UrlError from the stored code, so a wrapped transport error reads the same as one
    // passed to userMessageFor directly.
    case Kind::networkError: return userMessageFor(UrlError(transportCode_));
    case Kind::invalidResponse: return "We couldn't reach Quarnel's servers right now. Please try again.";
    case Kind::noAuthToken:
    case Kind::authenticationFailed: return kSessionEnded;
  }
  return "We couldn't reach Quarnel's servers right now. Please try again.";
}

// An exception that is not a UrlError is treated as the unknown code and ends in the general
// message of the default case, as does any code without a case of its own.
std::string QuarnelNetworkError::userMessageFor(const std::exception& error) {
  auto* urlError = dynamic_cast<const UrlError*>(&error);
  auto code = urlError ? urlError->code() : UrlErrorCode::unknown;
  switch (code) {
    case UrlErrorCode::notConnectedToInternet:
    case UrlErrorCode::networkConnectionLost:
    case UrlErrorCode::dataNotAllowed: return "You appear to be offline. Please check your connection and try again.";
    case UrlErrorCode::timedOut: return "The request took too long. Please try again.";
    case UrlErrorCode::cannotFindHost:
    case UrlErrorCode::cannotConnectToHost:
    case UrlErrorCode::dnsLookupFailed:
      return "We couldn't reach Quarnel's servers. Please check your connection and try again.";
    case UrlErrorCode::secureConnectionFailed:
    case UrlErrorCode::serverCertificateUntrusted:
    case UrlErrorCode::serverCertificateHasBadDate:
    case UrlErrorCode::serverCertificateHasUnknownRoot:
    case UrlErrorCode::serverCertificateNotYetValid:
      return "We couldn't verify Quarnel's server. Please make sure your network isn't intercepting traffic and try "
             "again.";
    default: return "We couldn't reach Quarnel's servers right now. Please try again.";
  }
}

// Reports a wrong type or an unreadable date by throwing. Called from a decoder run by perform,
// such an error reaches the caller as a decodingError.
std::chrono::system_clock::time_point decodeAnswerDate(const json& value) {
  if (!value.is_string()) throw Error("expected an ISO 8601 date string");
  auto date = base::parseIso8601(value.get<std::string>());
  if (!date) throw Error("'" + value.get<std::string>() + "' is not an ISO 8601 date");
  return *date;
}

// The auth manager is held weakly, so this client does not keep it alive, and send must be ready
// to find it gone. The transport is checked through the member, since the parameter has already
// been moved from.
QuarnelNetworkClient::QuarnelNetworkClient(std::shared_ptr<HttpTransport> transport,
                                           std::weak_ptr<QuarnelAuthManager> authManager)
    : transport_(std::move(transport)), authManager_(std::move(authManager)) {
  if (!transport_) throw Error("QuarnelNetworkClient needs an HTTP transport");
}

// Returns whatever status the server gave, leaving its judgement to the callers. A 401 on the
// second attempt is returned too, so there is no refresh loop and perform reports it as an
// httpError.
HttpResponse QuarnelNetworkClient::send(const HttpRequest& request) {
  // The URL goes to the log without its query: presigned or tokened queries stay out of it.
  auto shown = request.url.empty() ? std::string("unknown") : request.url.substr(0, request.url.find('?'));
  QuarnelLogger::network("[" + request.method.value_or("GET") + "] " + shown, QuarnelLogNamespace::api);
  auto response = transport_->send(request);
  if (response.statusCode != 401) return response;
  QuarnelLogger::warning("[API] 401 for " + shown + "; refreshing tokens and retrying once");
  // The locked pointer keeps the manager alive through the refresh and the token lookup. With no
  // manager left, the 401 ends as authenticationFailed.
  auto manager = authManager_.lock();
  if (!manager) throw QuarnelNetworkError::of(QuarnelNetworkError::Kind::authenticationFailed);
  manager->refreshTokensCoalesced();
  // The token is read after the refresh, so the retry carries what is stored now, not what the
  // first attempt used.
  auto token = manager->storedIdToken();
  if (!token) throw QuarnelNetworkError::of(QuarnelNetworkError::Kind::noAuthToken);
  // The request is const, so the new token goes into a copy that keeps the same URL, method, body
  // and time-out.
  auto retry = request;
  retry.headers.set("Authorization", "Bearer " + *token);
  auto second = transport_->send(retry);
  QuarnelLogger::info("[API] Retried " + shown + " after refresh: HTTP " + std::to_string(second.statusCode));
  return second;
}

void QuarnelNetworkClient::performWithoutBody(const HttpRequest& request) {
  auto response = send(request);
  // Success is 200 to 299, so a 304 throws as well. The body of a successful answer is ignored.
  if (response.statusCode < 200 || response.statusCode > 299)
    throw QuarnelNetworkError::httpError(response.statusCode, response.body);
}

void QuarnelNetworkClient::perform(const HttpRequest& request, const JsonDecoder& decode) {
  auto response = send(request);
  // Checked before the try block, so an HTTP failure keeps its status and is not turned into a
  // decodingError.
  if (response.statusCode < 200 || response.statusCode > 299)
    throw QuarnelNetworkError::httpError(response.statusCode, response.body);
  try {
    // Parsing and the caller's decoder share the try block: malformed JSON and an exception thrown
    // by decode both end as decodingError. By then the server has already answered with success,
    // so the error does not mean that the request had no effect.
    decode(base::parseJson(response.body));
  } catch (const std::exception& error) {
    QuarnelLogger::error(std::string("JSON decode error: ") + error.what(), QuarnelLogNamespace::api);
    throw QuarnelNetworkError::decodingError(error.what());
  }
}

// A null body pointer means no body and no Content-Type.
HttpRequest QuarnelNetworkClient::verbRequest(const std::string& url, const char* method, const json* body,
                                              const HeaderList& headers) const {
  HttpRequest request;
  request.url = url;
  request.method = method;
  request.timeout = std::chrono::duration<double>(60.0);
  if (body) {
    request.headers.set("Content-Type", "application/json");
    request.body = compactJson(*body);  // an unencodable body throws before anything is sent
  }
  // The caller's headers are set after Content-Type, so the default is already in place when they
  // are applied.
  for (const auto& [name, value] : headers) request.headers.set(name, value);
  return request;
}

void QuarnelNetworkClient::get(const std::string& url, const HeaderList& headers, const JsonDecoder& decode) {
  perform(verbRequest(url, "GET", nullptr, headers), decode);
}
void QuarnelNetworkClient::post(const std::string& url, const json& body, const HeaderList& headers,
                                const JsonDecoder& decode) {
  // Passing the address means there is always a body here: a JSON null is still encoded and sent
  // with its Content-Type.
  perform(verbRequest(url, "POST", &body, headers), decode);
}
void QuarnelNetworkClient::put(const std::string& url, const json& body, const HeaderList& headers,
                               const JsonDecoder& decode) {
  perform(verbRequest(url, "PUT", &body, headers), decode);
}
void QuarnelNetworkClient::remove(const std::string& url, const HeaderList& headers) {
  // A DELETE answer is judged by its status alone, so an empty body is fine.
  performWithoutBody(verbRequest(url, "DELETE", nullptr, headers));
}

}  // namespace quarnel::environment
