#include "app/environment/http_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "base/files.hpp"

namespace quarnel::environment {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the body goes: into the response, to a chunk handler, or into a file.
struct Exchange {
  explicit Exchange(const base::CancellationToken* cancellation) : token(cancellation) {}
  const base::CancellationToken* token;
  HttpResponse response;
  CURL* handle = nullptr;
  const HttpTransport::ChunkHandler* onChunk = nullptr;
  std::FILE* file = nullptr;
  std::FILE* source = nullptr;  // the body to send, read as it goes out
  curl_off_t sourceSize = 0;
  bool readFailed = false;
  bool stoppedByHandler = false;
  bool writeFailed = false;
  // For long exchanges: the longest allowed silence, and when bytes last moved.
  std::optional<std::chrono::steady_clock::duration> idleLimit;
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  curl_off_t lastReceived = 0, lastSent = 0;
  bool idleTimedOut = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  size_t length = size * count;
  if (exchange.onChunk) {
    long status = 0;
    curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
    if (!(*exchange.onChunk)(status, std::string_view(data, length))) {
      exchange.stoppedByHandler = true;
      return 0;
    }
    return length;
  }
  if (exchange.file) {
    if (std::fwrite(data, 1, length, exchange.file) != length) {
      exchange.writeFailed = true;
      return 0;
    }
    return length;
  }
  exchange.response.body.append(data, length);
  return length;
}

size_t onUploadRead(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  size_t read = std::fread(data, 1, size * count, exchange.source);
  if (read == 0 && std::ferror(exchange.source)) {
    exchange.readFailed = true;
    return CURL_READFUNC_ABORT;
  }
  return read;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& response = static_cast<Exchange*>(user)->response;
  std::string_view line(data, size * count);
  // A new status line (after a redirect or a 100 Continue) starts a new header block.
  if (line.starts_with("HTTP/")) {
    response.headers = HttpHeaders{};
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
      text.remove_suffix(1);
    return text;
  };
  response.headers.set(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (exchange.token->isCancelled()) return 1;
  if (!exchange.idleLimit) return 0;
  auto now = std::chrono::steady_clock::now();
  if (received != exchange.lastReceived || sent != exchange.lastSent) {
    exchange.lastReceived = received;
    exchange.lastSent = sent;
    exchange.lastActivity = now;
    return 0;
  }
  if (now - exchange.lastActivity <= *exchange.idleLimit) return 0;
  exchange.idleTimedOut = true;
  return 1;
}

UrlErrorCode codeFor(CURLcode result, long osErrno) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT: return UrlErrorCode::timedOut;
    case CURLE_ABORTED_BY_CALLBACK: return UrlErrorCode::cancelled;
    case CURLE_URL_MALFORMAT: return UrlErrorCode::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL: return UrlErrorCode::unsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return UrlErrorCode::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      // An unreachable network means no route at all: the machine is offline.
      if (osErrno == ENETUNREACH || osErrno == ENETDOWN) return UrlErrorCode::notConnectedToInternet;
      return UrlErrorCode::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return UrlErrorCode::networkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ISSUER_ERROR: return UrlErrorCode::secureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return UrlErrorCode::serverCertificateUntrusted;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return UrlErrorCode::badServerResponse;
    case CURLE_BAD_CONTENT_ENCODING: return UrlErrorCode::cannotDecodeContentData;
    default: return UrlErrorCode::unknown;
  }
}

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(std::optional<std::filesystem::path> trustedCertificates = std::nullopt)
      : trustedCertificates_(std::move(trustedCertificates)) {
    initialiseCurlOnce();
  }

  HttpResponse send(const HttpRequest& request, const base::CancellationToken& token) override {
    Exchange exchange(&token);
    return perform(request, exchange);
  }

  HttpResponse stream(const HttpRequest& request, const ChunkHandler& onChunk,
                      const base::CancellationToken& token) override {
    Exchange exchange(&token);
    exchange.onChunk = &onChunk;
    exchange.idleLimit = idleLimitOf(request);
    return perform(request, exchange);
  }

  HttpResponse download(const HttpRequest& request, const std::filesystem::path& destination,
                        const base::CancellationToken& token) override {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(destination.c_str(), "wb"), std::fclose);
    if (!file) throw base::FileError("Could not create " + destination.string());
    Exchange exchange(&token);
    exchange.file = file.get();
    exchange.idleLimit = idleLimitOf(request);
    auto response = perform(request, exchange);
    if (std::fflush(file.get()) != 0) exchange.writeFailed = true;
    if (exchange.writeFailed) throw base::FileError("Could not write " + destination.string());
    return response;
  }

  HttpResponse upload(const HttpRequest& request, const std::filesystem::path& source,
                      const base::CancellationToken& token) override {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(source.c_str(), "rb"), std::fclose);
    std::error_code error;
    auto size = std::filesystem::file_size(source, error);
    if (!file || error) throw base::FileError("Could not read " + source.string());
    Exchange exchange(&token);
    exchange.source = file.get();
    exchange.sourceSize = static_cast<curl_off_t>(size);
    exchange.idleLimit = idleLimitOf(request);
    auto response = perform(request, exchange);
    if (exchange.readFailed) throw base::FileError("Could not read " + source.string());
    return response;
  }

 private:
  std::optional<std::filesystem::path> trustedCertificates_;

  static std::chrono::steady_clock::duration idleLimitOf(const HttpRequest& request) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(request.timeout);
  }

  HttpResponse perform(const HttpRequest& request, Exchange& exchange) {
    if (exchange.token->isCancelled()) throw UrlError(UrlErrorCode::cancelled);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw UrlError(UrlErrorCode::unknown);
    exchange.handle = curl.get();
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers.entries()) {
      auto line = value.empty() ? name + ";" : name + ": " + value;  // "Name;" sends an empty value
      headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    // curl adds these on its own (a form content type to every body); the request's own
    // fields are the whole truth, so what it does not set is not sent.
    for (std::string_view name : {"Expect", "Accept", "Content-Type"}) {
      if (request.headers.get(name)) continue;
      auto line = std::string(name) + ":";
      headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    auto method = request.method.value_or("GET");
    CURL* h = curl.get();
    const long timeoutMs = static_cast<long>(std::max(1.0, request.timeout.count() * 1000.0));
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (trustedCertificates_) curl_easy_setopt(h, CURLOPT_CAINFO, trustedCertificates_->c_str());
    if (exchange.idleLimit) {
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    } else {
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (exchange.source) {
      curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
      curl_easy_setopt(h, CURLOPT_READFUNCTION, onUploadRead);
      curl_easy_setopt(h, CURLOPT_READDATA, &exchange);
      curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, exchange.sourceSize);
    } else if (method == "GET" && !request.body) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
      const std::string& body = request.body ? *request.body : std::string();
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    CURLcode result = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.response.statusCode);
    if (result == CURLE_WRITE_ERROR && (exchange.stoppedByHandler || exchange.writeFailed)) {
      return std::move(exchange.response);
    }
    if (exchange.readFailed) return std::move(exchange.response);
    if (result == CURLE_ABORTED_BY_CALLBACK && exchange.idleTimedOut) throw UrlError(UrlErrorCode::timedOut);
    if (result != CURLE_OK) {
      long osErrno = 0;
      curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
      throw UrlError(codeFor(result, osErrno));
    }
    return std::move(exchange.response);
  }
};

}  // namespace

void HttpHeaders::set(std::string_view name, std::string_view value) {
  for (auto& [existing, existingValue] : entries_) {
    if (sameName(existing, name)) {
      existingValue = value;
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& [existing, value] : entries_) {
    if (sameName(existing, name)) return value;
  }
  return std::nullopt;
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& entry) { return sameName(entry.first, name); });
}

std::string_view urlErrorDescription(UrlErrorCode code) {
  switch (code) {
    case UrlErrorCode::cancelled: return "cancelled";
    case UrlErrorCode::badURL: return "bad URL";
    case UrlErrorCode::unsupportedURL: return "unsupported URL";
    case UrlErrorCode::timedOut: return "The request timed out.";
    case UrlErrorCode::notConnectedToInternet: return "The Internet connection appears to be offline.";
    case UrlErrorCode::networkConnectionLost: return "The network connection was lost.";
    case UrlErrorCode::dataNotAllowed: return "The network connection does not allow data.";
    case UrlErrorCode::cannotFindHost: return "A server with the specified hostname could not be found.";
    case UrlErrorCode::cannotConnectToHost: return "Could not connect to the server.";
    case UrlErrorCode::dnsLookupFailed: return "The host name lookup failed.";
    case UrlErrorCode::secureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case UrlErrorCode::serverCertificateUntrusted: return "The certificate for this server is invalid.";
    case UrlErrorCode::serverCertificateHasBadDate: return "The certificate for this server has expired.";
    case UrlErrorCode::serverCertificateHasUnknownRoot: return "The certificate for this server was signed by an unknown authority.";
    case UrlErrorCode::serverCertificateNotYetValid: return "The certificate for this server is not yet valid.";
    case UrlErrorCode::badServerResponse: return "The server returned a bad response.";
    case UrlErrorCode::cannotDecodeContentData: return "The data couldn't be read because it isn't in the correct format.";
    case UrlErrorCode::unknown: break;
  }
  return "An unknown error occurred.";
}

HttpResponse HttpTransport::stream(const HttpRequest& request, const ChunkHandler& onChunk,
                                   const base::CancellationToken& token) {
  auto response = send(request, token);
  if (!response.body.empty()) onChunk(response.statusCode, response.body);
  response.body.clear();
  return response;
}

HttpResponse HttpTransport::download(const HttpRequest& request, const std::filesystem::path& destination,
                                     const base::CancellationToken& token) {
  auto response = send(request, token);
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(destination.c_str(), "wb"), std::fclose);
  if (!file) throw base::FileError("Could not create " + destination.string());
  if (std::fwrite(response.body.data(), 1, response.body.size(), file.get()) != response.body.size() ||
      std::fflush(file.get()) != 0)
    throw base::FileError("Could not write " + destination.string());
  response.body.clear();
  return response;
}

HttpResponse HttpTransport::upload(const HttpRequest& request, const std::filesystem::path& source,
                                   const base::CancellationToken& token) {
  auto bytes = base::readFile(source);
  if (!bytes) throw base::FileError("Could not read " + source.string());
  HttpRequest withBody = request;
  withBody.body = std::move(*bytes);
  return send(withBody, token);
}

UrlError::UrlError(UrlErrorCode code) : Error(std::string(urlErrorDescription(code))), code_(code) {}

std::shared_ptr<HttpTransport> makeCurlTransport() { return std::make_shared<CurlTransport>(); }

std::shared_ptr<HttpTransport> makeCurlTransport(const std::filesystem::path& trustedCertificates) {
  return std::make_shared<CurlTransport>(trustedCertificates);
}

std::shared_ptr<HttpTransport> sharedHttpTransport() {
  static auto transport = makeCurlTransport();
  return transport;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex(text[i + 1]);
      int low = hex(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<UrlParts> parseUrl(std::string_view text) {
  initialiseCurlOnce();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  std::string owned(text);
  if (owned.empty() || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
  };
  UrlParts parts;
  parts.scheme = part(CURLUPART_SCHEME).value_or("");
  parts.host = part(CURLUPART_HOST).value_or("");
  if (auto port = part(CURLUPART_PORT)) parts.port = std::stoi(*port);
  parts.path = percentDecode(part(CURLUPART_PATH).value_or(""));
  parts.rawQuery = part(CURLUPART_QUERY);
  return parts;
}

}  // namespace quarnel::environment
