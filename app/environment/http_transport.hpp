// HTTP for every backend client: a small transport interface whose production form is
// libcurl, with curl's failures mapped to the URL-loading error codes the clients reason
// about (time-out, offline, cannot reach the host, TLS, cancelled, ...).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cancellation.hpp"
#include "base/error.hpp"

namespace quarnel::environment {

// Header fields in the order they were set; names compare without regard to case.
class HttpHeaders {
 public:
  // Replaces an earlier value of the same name (keeping its place), else appends.
  void set(std::string_view name, std::string_view value);
  std::optional<std::string> get(std::string_view name) const;
  void remove(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct HttpRequest {
  std::string url;
  std::optional<std::string> method;  // none sends GET
  HttpHeaders headers;
  std::optional<std::string> body;
  std::chrono::duration<double> timeout{60.0};
  // Bypass every local cache (curl keeps none, so this only documents the caller's intent).
  bool reloadIgnoringLocalCache = false;
};

struct HttpResponse {
  long statusCode = 0;
  HttpHeaders headers;
  std::string body;
};

// The URL-loading error codes that callers tell apart.
enum class UrlErrorCode {
  unknown,
  cancelled,
  badURL,
  unsupportedURL,
  timedOut,
  notConnectedToInternet,
  networkConnectionLost,
  dataNotAllowed,
  cannotFindHost,
  cannotConnectToHost,
  dnsLookupFailed,
  secureConnectionFailed,
  serverCertificateUntrusted,
  serverCertificateHasBadDate,
  serverCertificateHasUnknownRoot,
  serverCertificateNotYetValid,
  badServerResponse,
  cannotDecodeContentData,
};

// A transport failure, or a response the caller refuses in the same terms.
class UrlError : public Error {
 public:
  UrlError(UrlErrorCode code, const std::string& description) : Error(description), code_(code) {}
  explicit UrlError(UrlErrorCode code);
  UrlErrorCode code() const { return code_; }

 private:
  UrlErrorCode code_;
};

// The default description of each code, as users of URL loading know them.
std::string_view urlErrorDescription(UrlErrorCode code);

class HttpTransport {
 public:
  // One piece of a streamed body as it arrived, with the response's status; false ends the
  // exchange early (not an error).
  using ChunkHandler = std::function<bool(long statusCode, std::string_view chunk)>;

  virtual ~HttpTransport() = default;
  // Any HTTP status is a response; only transport failures throw UrlError. A cancelled
  // token aborts the exchange with UrlErrorCode::cancelled.
  virtual HttpResponse send(const HttpRequest& request, const base::CancellationToken& token) = 0;
  HttpResponse send(const HttpRequest& request) { return send(request, base::CancellationToken{}); }

  // Long exchanges (a streamed answer, a large download): `request.timeout` bounds the silence
  // between received bytes, not the whole exchange, so a body that keeps coming may take as
  // long as it needs while a server that goes quiet for that long fails with timedOut.
  // The returned response carries the status and headers and an empty body.
  //
  // stream hands the body to `onChunk` as it arrives, on the calling thread. The default
  // (for transports that cannot stream) sends the request and hands over the whole body.
  virtual HttpResponse stream(const HttpRequest& request, const ChunkHandler& onChunk,
                              const base::CancellationToken& token);
  // download writes the body, whatever the status, into `destination` (created or
  // truncated); a file that cannot be written throws base::FileError.
  virtual HttpResponse download(const HttpRequest& request, const std::filesystem::path& destination,
                                const base::CancellationToken& token);
  // upload sends the content of `source` as the body (the request's own body is ignored),
  // read from the file as it goes out so a large file is never held in memory; `request.timeout`
  // bounds the silence as for download. A file that cannot be read throws base::FileError.
  // The default (for transports that cannot stream) reads the file and sends it.
  virtual HttpResponse upload(const HttpRequest& request, const std::filesystem::path& source,
                              const base::CancellationToken& token);
};

// libcurl; only http and https URLs are fetched. Safe to use from many threads at once.
std::shared_ptr<HttpTransport> makeCurlTransport();
// The same, trusting only the certificate authorities in the PEM file `trustedCertificates`
// instead of the system's: a server with an authority of its own (tests on loopback).
std::shared_ptr<HttpTransport> makeCurlTransport(const std::filesystem::path& trustedCertificates);
// One curl transport for the whole process, for tests that need one without a graph of their
// own. No client falls back to it: the composition root makes the program's transport and
// hands it to every client.
std::shared_ptr<HttpTransport> sharedHttpTransport();

// The parts of an absolute URL. `path` is percent-decoded; `rawQuery` is as written.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::optional<int> port;
  std::string path;
  std::optional<std::string> rawQuery;
};
// Nothing when the text is not an absolute URL with a scheme.
std::optional<UrlParts> parseUrl(std::string_view text);
std::string percentDecode(std::string_view text);

}  // namespace quarnel::environment
