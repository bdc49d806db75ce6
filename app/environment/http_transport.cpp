/*
 * Sends HTTP requests through libcurl, which is reached by way of a module loaded at the first
 * request, and parses URLs without it. CurlTransport's request methods build a CurlExchange with
 * exchangeFor, attach callbacks that take or supply the bytes, and hand it to perform, which runs
 * it and turns curl's result into a response or a UrlError. Trouble with a local file is thrown as
 * base::FileError instead. The base class versions of stream, download and upload do the same work
 * over send, with the whole body in memory.
 */
#include "app/environment/http_transport.hpp"

// curl's result codes only: the library itself is the module's (internal/curl_exchange.hpp).
#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "app/environment/internal/curl_exchange.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/program_module.hpp"

namespace quarnel::environment {
namespace {

// Header names match whatever their letter case, as HTTP has it. The casts are needed because
// tolower is undefined for negative values, which bytes above 0x7F become where char is signed.
bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

constexpr const char* kModuleFile = "libquarnel_http_client.so";

using PerformFunction = decltype(&quarnelPerformCurlExchange);

// Exactly one of the two is filled: a null perform means that error holds the reason.
struct LoadedModule {
  PerformFunction perform = nullptr;
  std::string error;
};

// Loaded at the first request from any thread, and kept; a module that cannot be loaded is
// logged once and fails every request with why.
const LoadedModule& httpModule() {
  // Initialising a function-local static runs once even when several threads send their first
  // request together; the others wait for it. A failed load is kept as well, so the outcome stays
  // the same until the program restarts.
  static const LoadedModule module = [] {
#ifdef QUARNEL_HTTP_CLIENT_MODULE
    const std::string builtAt = QUARNEL_HTTP_CLIENT_MODULE;
#else
    const std::string builtAt;
#endif
    const auto found = base::loadProgramModuleEntry(kModuleFile, builtAt, "quarnelPerformCurlExchange");
    LoadedModule loaded;
    if (found.entry) {
      // The cast holds only while the module is built from the same declaration of
      // quarnelPerformCurlExchange. PerformFunction takes its type from that declaration through
      // decltype, which does not evaluate the name and so adds no link to the function.
      loaded.perform = reinterpret_cast<PerformFunction>(found.entry);
      return loaded;
    }
    loaded.error = std::string("HTTP needs ") + kModuleFile + " beside the program, with libcurl installed (libcurl4)" +
                   found.whyMissing() + ".";
    base::log(base::LogLevel::error, base::LogTag::API, "HttpTransport", loaded.error);
    return loaded;
  }();
  return module;
}

// Expects failures only: perform deals with success, a stopped body, a failed upload read and an
// idle timeout first, which is why an abort by callback can mean cancellation here. osErrno
// matters just for failed connections: ENETUNREACH gives notConnectedToInternet, ECONNREFUSED
// gives cannotConnectToHost. A result without a case becomes unknown.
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

// The certificate path is set at construction and not changed afterwards, and each call keeps its
// exchange, response and file in locals, so calls on one shared instance have no changing state of
// this class in common.
class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(std::optional<std::filesystem::path> trustedCertificates = std::nullopt)
      : trustedCertificates_(std::move(trustedCertificates)) {}

  // Collects the body in memory and, unlike the three methods below, sets no idle limit. An HTTP
  // error status is not an exception: it comes back in statusCode with its body.
  HttpResponse send(const HttpRequest& request, const base::CancellationToken& token) override {
    HttpResponse response;
    auto exchange = exchangeFor(request, token);
    exchange.onBody = [&response](long, std::string_view chunk) {
      response.body.append(chunk);
      return true;
    };
    perform(exchange, response);
    return response;
  }

  HttpResponse stream(const HttpRequest& request, const ChunkHandler& onChunk,
                      const base::CancellationToken& token) override {
    HttpResponse response;
    auto exchange = exchangeFor(request, token);
    exchange.idleLimit = idleLimitOf(request);
    // Chunks go straight to the handler and response.body stays empty. The status comes with each
    // chunk, so the handler can tell an error page from the data it wants; returning false ends
    // the transfer, which perform treats as a normal end.
    exchange.onBody = [&onChunk](long status, std::string_view chunk) { return onChunk(status, chunk); };
    perform(exchange, response);
    return response;
  }

  HttpResponse download(const HttpRequest& request, const std::filesystem::path& destination,
                        const base::CancellationToken& token) override {
    // Opened before the request, so a destination that cannot be created fails without any
    // traffic. The unique_ptr closes the file on every way out, exceptions included.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(destination.c_str(), "wb"), std::fclose);
    if (!file) throw base::FileError("Could not create " + destination.string());
    HttpResponse response;
    bool writeFailed = false;
    auto exchange = exchangeFor(request, token);
    exchange.idleLimit = idleLimitOf(request);
    exchange.onBody = [&file, &writeFailed](long, std::string_view chunk) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) == chunk.size()) return true;
      // Returning false stops the transfer; the flag lets the code after perform report a file
      // error, since perform itself returns normally for a stopped body.
      writeFailed = true;
      return false;
    };
    perform(exchange, response);
    // Bytes may still sit in stdio's buffer, and a full disk may show only when they are flushed.
    // The closing done by the deleter could not report it, as its result is dropped.
    if (std::fflush(file.get()) != 0) writeFailed = true;
    if (writeFailed) throw base::FileError("Could not write " + destination.string());
    return response;
  }

  HttpResponse upload(const HttpRequest& request, const std::filesystem::path& source,
                      const base::CancellationToken& token) override {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(source.c_str(), "rb"), std::fclose);
    std::error_code error;
    auto size = std::filesystem::file_size(source, error);
    // Covers both the open and the size query, so no request starts without a readable file and a
    // known length.
    if (!file || error) throw base::FileError("Could not read " + source.string());
    HttpResponse response;
    auto exchange = exchangeFor(request, token);
    exchange.idleLimit = idleLimitOf(request);
    exchange.upload = true;
    exchange.uploadSize = static_cast<std::int64_t>(size);
    exchange.readUpload = [&file](char* buffer, std::size_t capacity) -> std::optional<std::size_t> {
      std::size_t read = std::fread(buffer, 1, capacity, file.get());
      // A read of 0 bytes is either the end of the file, passed on as 0, or an error, passed on as
      // nullopt. If an error follows some bytes, those are delivered first and the next call
      // reports it.
      if (read == 0 && std::ferror(file.get())) return std::nullopt;
      return read;
    };
    exchange.onBody = [&response](long, std::string_view chunk) {
      response.body.append(chunk);
      return true;
    };
    perform(exchange, response);
    // perform returns quietly for this case, so that the error thrown names the file instead of
    // blaming the connection.
    if (exchange.uploadFailed) throw base::FileError("Could not read " + source.string());
    return response;
  }

 private:
  // When empty, exchangeFor leaves the exchange's own trustedCertificates as it is.
  std::optional<std::filesystem::path> trustedCertificates_;

  static std::chrono::steady_clock::duration idleLimitOf(const HttpRequest& request) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(request.timeout);
  }

  // Fills in what all four request methods share; callbacks, idle limit and upload fields are left
  // to the caller. The exchange refers to `token`, so it must not outlive the call that received
  // it.
  internal::CurlExchange exchangeFor(const HttpRequest& request, const base::CancellationToken& token) const {
    internal::CurlExchange exchange;
    exchange.url = request.url;
    exchange.method = request.method.value_or("GET");
    for (const auto& [name, value] : request.headers.entries()) {
      exchange.headerLines.push_back(value.empty() ? name + ";" : name + ": " + value);  // "Name;" sends an empty value
    }
    // curl adds these on its own (a form content type to every body); the request's own
    // fields are the whole truth, so what it does not set is not sent.
    for (std::string_view name : {"Expect", "Accept", "Content-Type"}) {
      // A field set to an empty value counts as set: it was sent as "Name;" above and must not be
      // withdrawn here. For an absent one, "Accept:" with nothing after the colon tells curl to
      // leave its default out.
      if (request.headers.get(name)) continue;
      exchange.headerLines.push_back(std::string(name) + ":");
    }
    exchange.body = request.body;
    if (trustedCertificates_) exchange.trustedCertificates = trustedCertificates_->string();
    // Seconds become whole milliseconds: 2.5 gives 2500. The floor of 1 keeps a tiny or zero
    // timeout from being cut to 0, which libcurl takes as no limit: 0.0004 s is 0.4 ms and would
    // otherwise end up as 0.
    exchange.timeoutMs = static_cast<long>(std::max(1.0, request.timeout.count() * 1000.0));
    exchange.cancelled = [&token] { return token.isCancelled(); };
    return exchange;
  }

  // Runs the exchange; its status and last header block go into `response`, and a transport
  // failure throws.
  static void perform(internal::CurlExchange& exchange, HttpResponse& response) {
    // Comes first so that a request cancelled beforehand neither loads the module nor reaches the
    // network.
    if (exchange.cancelled()) throw UrlError(UrlErrorCode::cancelled);
    const auto& module = httpModule();
    if (!module.perform) throw UrlError(UrlErrorCode::unknown, module.error);
    module.perform(&exchange);
    response.statusCode = exchange.statusCode;
    // set replaces by name, so if a name comes twice the later value is the one kept.
    for (const auto& [name, value] : exchange.headers) response.headers.set(name, value);
    const auto result = static_cast<CURLcode>(exchange.curlResult);
    // The body callback asked to stop, which curl reports as a write error. For stream that is a
    // normal end; for download, writeFailed raises the file error afterwards.
    if (result == CURLE_WRITE_ERROR && exchange.bodyStopped) return;
    if (exchange.uploadFailed) return;
    // An idle timeout also ends the exchange through a callback, so it has to be told apart before
    // codeFor, which would call it cancelled.
    if (result == CURLE_ABORTED_BY_CALLBACK && exchange.idleTimedOut) throw UrlError(UrlErrorCode::timedOut);
    if (result != CURLE_OK) throw UrlError(codeFor(result, exchange.osErrno));
  }
};

}  // namespace

// Replaces in place, keeping the position and the first spelling of the name: setting "Accept" and
// then "accept" leaves one entry, "Accept", with the second value.
void HttpHeaders::set(std::string_view name, std::string_view value) {
  for (auto& [existing, existingValue] : entries_) {
    if (sameName(existing, name)) {
      existingValue = value;
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::string(value));
}

// Returns a copy, and tells a missing name (nullopt) from one with an empty value; exchangeFor
// depends on that difference.
std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& [existing, value] : entries_) {
    if (sameName(existing, name)) return value;
  }
  return std::nullopt;
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& entry) { return sameName(entry.first, name); });
}

// There is no default case, so compilers that check switches over enums can point out an
// enumerator without a text. `unknown`, and a value outside the enum, reach the return at the end.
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

// For transports that supply only send: the handler gets the whole body in one call, or no call
// when it is empty. Its return value has no effect, as nothing is left to stop. The body is then
// cleared, as the handler has already had it.
HttpResponse HttpTransport::stream(const HttpRequest& request, const ChunkHandler& onChunk,
                                   const base::CancellationToken& token) {
  auto response = send(request, token);
  if (!response.body.empty()) onChunk(response.statusCode, response.body);
  response.body.clear();
  return response;
}

HttpResponse HttpTransport::download(const HttpRequest& request, const std::filesystem::path& destination,
                                     const base::CancellationToken& token) {
  // The request runs before the file is opened, so one that throws leaves an existing destination
  // untouched.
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
  // Works on a copy because the caller's request is const; the file's bytes take the place of any
  // body it had.
  HttpRequest withBody = request;
  withBody.body = std::move(*bytes);
  return send(withBody, token);
}

UrlError::UrlError(UrlErrorCode code) : Error(std::string(urlErrorDescription(code))), code_(code) {}

std::shared_ptr<HttpTransport> makeCurlTransport() { return std::make_shared<CurlTransport>(); }

std::shared_ptr<HttpTransport> makeCurlTransport(const std::filesystem::path& trustedCertificates) {
  return std::make_shared<CurlTransport>(trustedCertificates);
}

// One transport for all callers, created at the first call. Creating it does not load the curl
// module; the first request does.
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
    // Two characters must follow the sign. In "%41" the test reads 2 < 3 and yields "A"; in "%4"
    // it reads 2 < 2, and the text is copied unchanged, as is a pair that is not hexadecimal.
    // Decoding happens once: "%2541" becomes "%41".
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

namespace {

// The characters a host name may not hold, as libcurl refuses them: a URL it would not fetch
// is not a URL here either.
constexpr std::string_view kNotInHostName = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()%";

bool isSchemeCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// "[address]" with an optional zone ("%25eth0"), which is dropped; nothing when malformed.
std::optional<std::string> bracketedAddress(std::string_view host) {
  auto zone = host.find("%25");
  // Expects the brackets to be included. "[::1]" has 5 characters, so 5 - 1 - 1 = 3 are taken:
  // "::1". In "[fe80::1%25eth0]" the zone starts at 8, so 8 - 1 = 7 are taken: "fe80::1".
  std::string_view address = host.substr(1, (zone == std::string_view::npos ? host.size() - 1 : zone) - 1);
  if (address.empty()) return std::nullopt;
  for (char c : address) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
  }
  return "[" + std::string(address) + "]";
}

}  // namespace

// Read as libcurl reads a URL (bench/ui_bench.cpp: the program no longer loads libcurl to
// start, and the configuration parses its addresses before any request goes out), with its
// leniencies kept: one to three slashes after the scheme, a scheme that starts with a digit,
// an empty port. The path is kept as written, dot segments included.
std::optional<UrlParts> parseUrl(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // Spaces, control characters and DEL are refused anywhere in the text. Without the cast, a
    // UTF-8 byte would be negative where char is signed and would be refused too.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::size_t colon = 0;
  while (colon < text.size() && isSchemeCharacter(text[colon])) ++colon;
  // The scheme needs 1 to 40 characters and a colon right after them. "example.com/a" stops at the
  // slash and fails here; "localhost:8080" passes with the scheme "localhost" and fails below for
  // want of slashes.
  if (colon == 0 || colon > 40 || colon >= text.size() || text[colon] != ':') return std::nullopt;
  UrlParts parts;
  parts.scheme = std::string(text.substr(0, colon));
  std::ranges::transform(parts.scheme, parts.scheme.begin(),
                         [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  std::string_view rest = text.substr(colon + 1);
  std::size_t slashes = 0;
  while (slashes < rest.size() && rest[slashes] == '/') ++slashes;
  std::string_view authority;
  if (parts.scheme == "file") {
    // file:/path, file:///path or file://localhost/path; the host is never named.
    if (slashes == 0) return std::nullopt;
    // Exactly two slashes mean that a host may follow: "//localhost/etc" is cut to "/etc". With
    // one slash the rest is already the path.
    if (slashes == 2) {
      auto end = rest.find('/', 2);
      auto host = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
      if (!host.empty() && host != "localhost" && host != "127.0.0.1") return std::nullopt;
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    } else if (slashes > 2) {
      // Leaves a single slash, so "///etc" becomes "/etc".
      rest.remove_prefix(slashes - 1);
    }
  } else {
    if (slashes == 0 || slashes > 3) return std::nullopt;
    rest.remove_prefix(slashes);
    // The authority ends at the first of these, so a query may follow the host directly: "h?q=1"
    // splits into "h" and "?q=1".
    auto end = rest.find_first_of("/?#");
    authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // User name and password are dropped and appear nowhere in the result. This must come before
    // the search for the port, as "user:pw@h" has a colon of its own. A second "@" stays in the
    // host and gets the URL refused.
    if (auto at = authority.find('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view port;
    // An address in brackets contains colons, so its port is looked for only after the closing
    // bracket.
    if (authority.starts_with('[')) {
      auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      auto address = bracketedAddress(authority.substr(0, close + 1));
      if (!address) return std::nullopt;
      parts.host = *address;
      auto after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return std::nullopt;
        port = after.substr(1);
      }
    } else {
      auto portColon = authority.find(':');
      auto host = authority.substr(0, portColon);
      if (portColon != std::string_view::npos) port = authority.substr(portColon + 1);
      if (host.empty() || host.find_first_of(kNotInHostName) != std::string_view::npos) return std::nullopt;
      parts.host = std::string(host);
    }
    if (!port.empty()) {
      long number = 0;
      for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        number = number * 10 + (c - '0');
        // Checked after each digit, so the number cannot overflow however long the port is: it is
        // at most 65535 before the next step, hence at most 655359 after it. Leading zeros pass,
        // "0080" being 80.
        if (number > 65535) return std::nullopt;
      }
      parts.port = static_cast<int>(number);
    }
  }
  // The fragment goes first, since a "?" inside it starts no query: "/a#b?c" gives the path "/a"
  // and no query.
  auto fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  auto question = rest.find('?');
  if (question != std::string_view::npos) {
    parts.rawQuery = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  // Decoded only after the cuts, so an encoded delimiter stays part of the path: "/a%3Fb?c=1"
  // gives the path "/a?b" and the query "c=1". The query itself is left encoded.
  parts.path = rest.empty() ? "/" : percentDecode(rest);
  return parts;
}

}  // namespace quarnel::environment
