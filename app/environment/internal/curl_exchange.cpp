// The HTTP module, libquarnel_http_client.so (curl_exchange.hpp): the one place that links
// libcurl. What curl says of a failure crosses the boundary as its numbers; the transport maps
// them to the URL error codes the clients reason about.
#include "app/environment/internal/curl_exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

using quarnel::environment::internal::CurlExchange;

// State of one transfer, handed to the curl callbacks as their user pointer. It lives on the stack
// of quarnelPerformCurlExchange, and curl_easy_perform calls back on that same thread, so it needs
// no lock. The last three fields are what onProgress remembers between calls to measure silence.
struct Running {
  CurlExchange& exchange;
  CURL* handle = nullptr;
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  curl_off_t lastReceived = 0, lastSent = 0;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& running = *static_cast<Running*>(user);
  const size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(running.handle, CURLINFO_RESPONSE_CODE, &status);
  if (!running.exchange.onBody(status, std::string_view(data, length))) {
    running.exchange.bodyStopped = true;
    // A return other than the number of bytes offered makes curl end the transfer with a write
    // error. The bodyStopped flag is what tells this wanted stop from a real failure, so it is set
    // first.
    return 0;
  }
  return length;
}

// Returning 0 tells curl the upload has ended, so an unreadable source needs the separate abort
// code and the uploadFailed flag.
size_t onUploadRead(char* data, size_t size, size_t count, void* user) {
  auto& exchange = static_cast<Running*>(user)->exchange;
  auto read = exchange.readUpload(data, size * count);
  if (!read) {
    exchange.uploadFailed = true;
    return CURL_READFUNC_ABORT;
  }
  return *read;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& headers = static_cast<Running*>(user)->exchange.headers;
  std::string_view line(data, size * count);
  // A new status line (after a redirect or a 100 Continue) starts a new header block.
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return size * count;
  }
  auto colon = line.find(':');
  // The blank line that closes a header block has no colon and is skipped. It still reports its
  // full size, since a smaller count would abort the transfer.
  if (colon == std::string_view::npos) return size * count;
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
      text.remove_suffix(1);
    return text;
  };
  // Splitting at the first colon keeps later ones in the value: "X-Time: 10:30\r\n" is stored as
  // "X-Time" and "10:30".
  headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return size * count;
}

// A non-zero return aborts the transfer. Cancellation is asked first, so it also works without an
// idle limit. Any change in either byte counter restarts the silence: with a limit of 30 s and the
// last byte at 10 s, the first call after 40 s aborts, while one at exactly 40 s still continues.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& running = *static_cast<Running*>(user);
  if (running.exchange.cancelled && running.exchange.cancelled()) return 1;
  if (!running.exchange.idleLimit) return 0;
  auto now = std::chrono::steady_clock::now();
  if (received != running.lastReceived || sent != running.lastSent) {
    running.lastReceived = received;
    running.lastSent = sent;
    running.lastActivity = now;
    return 0;
  }
  if (now - running.lastActivity <= *running.exchange.idleLimit) return 0;
  running.exchange.idleTimedOut = true;
  return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void quarnelPerformCurlExchange(CurlExchange* exchangePointer) {
  auto& exchange = *exchangePointer;
  static std::once_flag once;
  // The global set-up must run before any handle is made; call_once makes concurrent first
  // exchanges wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    exchange.curlResult = CURLE_FAILED_INIT;
    return;
  }
  Running running{.exchange = exchange, .handle = curl.get()};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  // Appending to a null list creates it. Ownership is released for the call and taken back with
  // the returned head. curl does not copy the list, so it must live until the transfer is over.
  for (const auto& line : exchange.headerLines) headers.reset(curl_slist_append(headers.release(), line.c_str()));
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, exchange.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its time-outs, which matters in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (!exchange.trustedCertificates.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, exchange.trustedCertificates.c_str());
  // With an idle limit, timeoutMs covers connecting and onProgress watches the rest, so a long
  // transfer that keeps moving is not cut off.
  if (exchange.idleLimit) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, exchange.timeoutMs);
  } else {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, exchange.timeoutMs);
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &running);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &running);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &running);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  const auto& method = exchange.method;
  if (exchange.upload) {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // An upload would go out as PUT; this puts the exchange's own verb in its place.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(h, CURLOPT_READFUNCTION, onUploadRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &running);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(exchange.uploadSize));
  } else if (method == "GET" && !exchange.body) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    // Naming HEAD as a custom verb alone would leave curl waiting for a body that does not come.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    const std::string empty;
    const std::string& body = exchange.body ? *exchange.body : empty;
    // The size must be set before the copy: curl then copies that many bytes, zero bytes included,
    // instead of stopping at the first one. The copy also lets the local empty string go out of
    // scope before the transfer runs.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  exchange.curlResult = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.statusCode);
  if (exchange.curlResult != CURLE_OK) curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &exchange.osErrno);
}
