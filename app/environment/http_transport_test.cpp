/*
 * Exercises the shared curl transport against servers run inside the tests, and parseUrl against
 * libcurl's own URL parser. Apart from the failure table, the transport tests send an HttpRequest
 * to such a server and check what the caller gets back, what the server recorded, or both. The
 * timing cases rest on scripted server delays, so those delays must keep their relation to the
 * request's time-out. The URL tests need no server: one pins a few parts by hand, the other runs a
 * table of addresses through both parsers and demands the same verdict and the same parts.
 */
#include "app/environment/http_transport.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "base/files.hpp"
#include "testing/backend/loopback_backend.hpp"
#include "testing/ollama/ollama_standin.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::environment {
namespace {

// The route echoes the body and returns the X-Custom value it received as X-Reply, so one exchange
// covers both directions. The uncommon status 207 shows that the number is passed on as the server
// sent it.
TEST(CurlTransport, CarriesMethodHeadersAndBodyBothWays) {
  testing::LoopbackBackend backend;
  backend.addRoute("PUT /echo", [](const testing::BackendRequest& request) {
    return testing::BackendResponse{207, request.body, "text/plain", {{"X-Reply", request.header("x-custom")}}, {}};
  });
  HttpRequest request;
  request.url = backend.origin() + "/echo";
  request.method = "PUT";
  request.headers.set("X-Custom", "one");
  request.headers.set("x-custom", "two");  // replaces, whatever the case
  // The explicit length keeps the NUL and what follows it: 5 letters, the NUL and 8 more
  // characters make 14 bytes. Code that took the body for a C string would send only the first 5.
  request.body = std::string("bytes\0with nul", 14);
  auto response = sharedHttpTransport()->send(request);
  EXPECT_EQ(response.statusCode, 207);
  EXPECT_EQ(response.body, *request.body);
  EXPECT_EQ(response.headers.get("x-reply"), "two");
  auto seen = backend.requests("PUT /echo").at(0);
  EXPECT_EQ(seen.headers.count("x-custom"), 1u);
  EXPECT_EQ(seen.headers.count("content-type"), 0u);  // curl's form type is not added
  EXPECT_EQ(seen.headers.count("expect"), 0u);
}

// The addresses fail at different stages: the first has a scheme other than http and https, the
// second is well formed but has nothing listening on its port, and the third cannot be read as a
// URL.
TEST(CurlTransport, MapsFailuresToUrlErrorCodes) {
  testing::LoopbackBackend backend;
  struct Case { std::string url; UrlErrorCode want; };
  for (const auto& c : std::vector<Case>{{"file:///UPDATE_AFTER_DEPLOY", UrlErrorCode::unsupportedURL},
                                         {"http://127.0.0.1:1/", UrlErrorCode::cannotConnectToHost},
                                         {"not a url", UrlErrorCode::badURL}}) {
    SCOPED_TRACE(c.url);
    HttpRequest request;
    request.url = c.url;
    try {
      sharedHttpTransport()->send(request);
      // FAIL() returns from the test, so an address that is fetched after all also ends the cases
      // behind it.
      FAIL();
    } catch (const UrlError& error) {
      EXPECT_EQ(error.code(), c.want);
    }
  }
}

TEST(CurlTransport, CancellationAbortsAnExchangeInFlight) {
  testing::LoopbackBackend backend;
  // The answer is held back for 900 ms so that the cancellation comes first; with a much shorter
  // delay the exchange could complete and reach FAIL().
  backend.enqueue("GET /slow", {200, "late", "text/plain", {}, std::chrono::milliseconds(900)});
  HttpRequest request;
  request.url = backend.origin() + "/slow";
  // The canceller thread works on its own copy of this token while send gets the original, so the
  // test also relies on copies sharing one cancelled state.
  base::CancellationToken token;
  // Cancel once the server holds the request, so the exchange is surely in flight.
  std::thread canceller([token, &backend]() mutable {
    while (backend.count("GET /slow") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    token.cancel();
  });
  try {
    sharedHttpTransport()->send(request, token);
    FAIL();
  } catch (const UrlError& error) {
    EXPECT_EQ(error.code(), UrlErrorCode::cancelled);
  }
  canceller.join();
}

// A streamed body arrives piece by piece; the time-out bounds the silence between pieces, so a
// stream longer than it goes through while a server that falls silent fails.
TEST(CurlTransport, StreamsABodyAndFailsOnlyOnSilenceLongerThanTheTimeOut) {
  testing::OllamaStandIn server;
  testing::OllamaStandIn::PullScript steady, stalled;
  for (int i = 0; i < 5; ++i) steady.lines.push_back({"{\"line\":" + std::to_string(i) + "}", std::chrono::milliseconds(250)});
  stalled.lines = {{R"({"line":0})", {}}, {R"({"line":1})", std::chrono::milliseconds(2500)}};
  server.scriptPull("steady", steady);
  server.scriptPull("stalled", stalled);
  auto pull = [&](const std::string& model, std::string& received) {
    HttpRequest request;
    request.url = server.baseUrl() + "api/pull";
    request.method = "POST";
    request.body = "{\"model\":\"" + model + "\"}";
    request.timeout = std::chrono::duration<double>(1.0);
    // The handler runs on the calling thread, so it may append to the caller's string without a
    // lock.
    return sharedHttpTransport()->stream(request, [&](long status, std::string_view chunk) {
      EXPECT_EQ(status, 200);
      received.append(chunk);
      return true;
    }, {});
  };
  std::string received;
  auto response = pull("steady", received);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_TRUE(response.body.empty());
  // Newlines are counted, not handler calls, because how the bytes are cut into chunks is not
  // fixed.
  EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), 5);

  received.clear();
  try {
    pull("stalled", received);
    // ADD_FAILURE() records the failure without returning, so the check of the received text below
    // still runs.
    ADD_FAILURE() << "a silent server was waited for";
  } catch (const UrlError& error) {
    EXPECT_EQ(error.code(), UrlErrorCode::timedOut);
  }
  // The line that came before the silence was already handed over; the time-out does not take it
  // back.
  EXPECT_EQ(received, "{\"line\":0}\n");
}

TEST(CurlTransport, AChunkHandlerCanEndTheStreamEarly) {
  testing::OllamaStandIn server;
  HttpRequest request;
  request.url = server.baseUrl() + "api/pull";
  request.method = "POST";
  request.body = R"({"model":"m"})";
  int chunks = 0;
  // On the first call ++chunks gives 1, and 1 < 1 is false, so the handler refuses to go on at
  // once. The exchange ends without an exception, and the handler is not called again.
  auto response = sharedHttpTransport()->stream(request, [&](long, std::string_view) { return ++chunks < 1; }, {});
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(chunks, 1);
}

TEST(CurlTransport, DownloadsTheBodyIntoAFileWhateverTheStatus) {
  testing::TemporaryHome home;
  testing::LoopbackBackend backend;
  std::string bytes(3 << 20, '\0');
  // Multiplying by the odd number 7 and cutting to a char runs through all 256 byte values, NUL
  // and line ends included, so any treatment of the body as text would show. The 3 MiB size makes
  // it arrive in many pieces.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  backend.setResponse("GET /archive.tgz", {200, bytes, "application/octet-stream", {}, {}});
  backend.setResponse("GET /missing.tgz", {404, "Not Found", "text/plain", {}, {}});
  HttpRequest request;
  request.url = backend.origin() + "/archive.tgz";
  auto file = home.root() / "download";
  EXPECT_EQ(sharedHttpTransport()->download(request, file, {}).statusCode, 200);
  EXPECT_EQ(base::readFile(file), bytes);
  // The same file is reused on purpose: the 9 bytes of the 404 body must replace the 3 MiB, which
  // fails if the destination is not truncated.
  request.url = backend.origin() + "/missing.tgz";
  EXPECT_EQ(sharedHttpTransport()->download(request, file, {}).statusCode, 404);
  EXPECT_EQ(base::readFile(file), "Not Found");
  // The parent folders do not exist, so the fault is local and surfaces as a FileError, not as a
  // UrlError.
  EXPECT_THROW(sharedHttpTransport()->download(request, home.root() / "no" / "such" / "folder", {}), base::FileError);
}

TEST(CurlTransport, UploadsAFilesContentAsTheBody) {
  testing::TemporaryHome home;
  testing::LoopbackBackend backend;
  backend.addRoute("PUT /object", [](const testing::BackendRequest& request) {
    return testing::BackendResponse{201, std::to_string(request.body.size()), "text/plain", {}, {}};
  });
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  base::writeFileAtomically(home.root() / "archive.zip", bytes);
  HttpRequest request;
  request.url = backend.origin() + "/object";
  request.method = "PUT";
  request.headers.set("Content-Type", "application/zip");
  auto response = sharedHttpTransport()->upload(request, home.root() / "archive.zip", {});
  EXPECT_EQ(response.statusCode, 201);
  auto seen = backend.requests("PUT /object").at(0);
  EXPECT_EQ(seen.body, bytes);
  EXPECT_EQ(seen.header("content-type"), "application/zip");
  // libcurl adds Expect: 100-continue to large HTTP/1.1 bodies by itself and then waits for the
  // server's go-ahead. This body is large enough for that, so the check shows that the transport
  // suppresses the header.
  EXPECT_EQ(seen.headers.count("expect"), 0u);
  EXPECT_THROW(sharedHttpTransport()->upload(request, home.root() / "missing.zip", {}), base::FileError);
}

TEST(UrlParts, SplitsAbsoluteUrlsAndRefusesOthers) {
  auto parts = parseUrl("https://h.example:8443/a%20b/c?x=1&y");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "h.example");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/a b/c");
  EXPECT_EQ(parts->rawQuery, "x=1&y");
  // Neither text has a scheme, so both give nothing instead of partly filled parts.
  EXPECT_FALSE(parseUrl(""));
  EXPECT_FALSE(parseUrl("relative/path"));
}

// What libcurl itself reads in a URL, the parts as parseUrl gives them; nothing when it refuses.
std::optional<UrlParts> curlReading(const std::string& text) {
  // The unique_ptr releases the handle on the refusal path as well as at the end.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  // CURLU_NON_SUPPORT_SCHEME admits schemes libcurl cannot fetch, such as s3, and CURLU_PATH_AS_IS
  // keeps dot segments, so /../a/./b stays as written. Without them curl would refuse or rewrite
  // addresses that are compared here as they stand.
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK)
    return std::nullopt;
  // curl reports an absent part as an error code, which becomes nullopt. A part that is found is a
  // string libcurl allocated, so it is copied and then released with curl_free.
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
  // curl returns the path still percent-encoded here, while UrlParts holds it decoded, so it is
  // decoded before the comparison. The query stays raw on both sides.
  parts.path = percentDecode(part(CURLUPART_PATH).value_or(""));
  parts.rawQuery = part(CURLUPART_QUERY);
  return parts;
}

// The program no longer loads libcurl to read an address; what it reads must be what curl
// will fetch, refusals included.
TEST(UrlParts, ReadsEveryAddressAsCurlDoes) {
  const char* addresses[] = {
      "https://h.example:8443/a%20b/c?x=1&y", "http://localhost", "http://localhost/", "HTTP://LocalHost:80/x#frag",
      "http://user:pw@host:1/p?q#f", "http://@h/", "http://[::1]:8080/p", "http://[fe80::1%25eth0]/",
      "http://127.0.0.1:11434/api", "https://placeholder.invalid", "s3://bucket/key", "x-y+z.w://h/p", "ws://h",
      "http://h?q", "http://h/p?", "http://h#f?x", "http://h/../a/./b", "http://h/%zz", "http://h:0/", "http://h:08/",
      "http://h:65535/", "http://host:/x", "http://a_b.c/", "http://h.:1/", "http://h/\xc3\xa9", "http:/h", "http:///p",
      "file:///tmp/x", "file:/tmp/x", "file://localhost/tmp/x",
      // where a loopback-only rule reads the host: the host must be the one curl connects to
      "http://127.0.0.1@evil.example/", "http://127.0.0.1:80@evil.example/", "http://evil.example#@127.0.0.1/",
      "http://evil.example?@127.0.0.1/", "http://evil.example/@127.0.0.1", "http://[::ffff:127.0.0.1]/",
      "http://localhost.evil.example/", "http://127.0.0.1.nip.example/", "http://evil.example\\@127.0.0.1/",
      "http://127.0.0.1%00.evil.example/", "http://LOCALHOST./",
      // refused
      "", "relative/path", "abc", "a:b", "http:h", "//h/p", "mailto:someone@example.com", "http://", "http://user@/p",
      "http://[::1/p", "http://[::1]x/", "http://host:99999/", "http://h:65536/", "http://host:abc/", "http://h/a b",
      "http://h/a\tb", " http://h", "http://h ", "http://exa mple.com/", "http://h%20x/", "http://h\\p", "http:\\\\h\\p",
      "file://elsewhere/tmp/x"};
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    auto ours = parseUrl(address);
    auto curls = curlReading(address);
    // The verdicts must agree before any part is read: ASSERT ends the test on a mismatch, so past
    // this line both have a value or neither does. An address refused by both passes with nothing
    // more to compare.
    ASSERT_EQ(ours.has_value(), curls.has_value());
    if (!ours) continue;
    EXPECT_EQ(ours->scheme, curls->scheme);
    EXPECT_EQ(ours->host, curls->host);
    EXPECT_EQ(ours->port, curls->port);
    EXPECT_EQ(ours->path, curls->path);
    EXPECT_EQ(ours->rawQuery, curls->rawQuery);
  }
}

}  // namespace
}  // namespace quarnel::environment
