// One HTTP exchange through libcurl, across the boundary of the module that holds it
// (libquarnel_http_client.so). libcurl and the sixteen libraries it brings (its TLS, SSH, LDAP,
// HTTP/2 and name-handling stacks) are loaded the first time a request goes out, not at every
// start of a program that links the backend clients (bench/ui_bench.cpp times the start).
// This header is the whole interface: plain data and callbacks, nothing the module must find
// in the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::environment::internal {

struct CurlExchange {
  // The request.
  std::string url;
  std::string method;                    // "GET", "HEAD", "POST", ...
  std::vector<std::string> headerLines;  // "Name: value", or "Name;" for an empty value, "Name:" to drop curl's own
  std::optional<std::string> body;       // sent unless an upload is set
  std::string trustedCertificates;       // a PEM file of the only authorities trusted; empty: the system's
  long timeoutMs = 60000;
  // With an idle limit the time-out bounds the connection and then each silence, not the
  // whole exchange.
  std::optional<std::chrono::steady_clock::duration> idleLimit;
  // The body as it arrives, with the status so far; false stops the exchange (not an error).
  std::function<bool(long statusCode, std::string_view chunk)> onBody;
  // With `upload` set, the body sent is read through this, `uploadSize` bytes in all: the
  // bytes read into the buffer, 0 at the end, or nothing when the source cannot be read.
  bool upload = false;
  std::int64_t uploadSize = 0;
  std::function<std::optional<std::size_t>(char* buffer, std::size_t capacity)> readUpload;
  // Asked while the exchange runs; true aborts it as cancelled.
  std::function<bool()> cancelled;

  // The outcome.
  long statusCode = 0;
  // The last response's header fields in arrival order, names as sent (a redirect's or a
  // 100 Continue's fields are dropped).
  std::vector<std::pair<std::string, std::string>> headers;
  bool bodyStopped = false;   // onBody returned false
  bool uploadFailed = false;  // readUpload gave nothing
  bool idleTimedOut = false;  // aborted for a silence longer than the idle limit
  // curl's own result (a CURLcode, CURLE_OK = 0) and the system's error number behind it.
  int curlResult = 0;
  long osErrno = 0;
};

}  // namespace quarnel::environment::internal

// The module's one entry, resolved by name: runs the exchange to its end on the calling thread.
extern "C" void quarnelPerformCurlExchange(quarnel::environment::internal::CurlExchange* exchange);
