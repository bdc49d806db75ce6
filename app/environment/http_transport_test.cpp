#include "app/environment/http_transport.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "testing/backend/loopback_backend.hpp"

namespace quarnel::environment {
namespace {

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
      FAIL();
    } catch (const UrlError& error) {
      EXPECT_EQ(error.code(), c.want);
    }
  }
}

TEST(CurlTransport, CancellationAbortsAnExchangeInFlight) {
  testing::LoopbackBackend backend;
  backend.enqueue("GET /slow", {200, "late", "text/plain", {}, std::chrono::milliseconds(900)});
  HttpRequest request;
  request.url = backend.origin() + "/slow";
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

TEST(UrlParts, SplitsAbsoluteUrlsAndRefusesOthers) {
  auto parts = parseUrl("https://h.example:8443/a%20b/c?x=1&y");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "h.example");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/a b/c");
  EXPECT_EQ(parts->rawQuery, "x=1&y");
  EXPECT_FALSE(parseUrl(""));
  EXPECT_FALSE(parseUrl("relative/path"));
}

}  // namespace
}  // namespace quarnel::environment
