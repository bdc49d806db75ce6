/*
 * Signs HTTP requests with AWS Signature Version 4. sign() is the entry point: it stamps the
 * request with date, token and payload hash headers, reduces it to a canonical text, hashes that
 * text into a string to sign, and puts the resulting signature in the Authorization header. The
 * service repeats the same steps on what it receives, so each byte of the canonical form counts,
 * including order, letter case and line breaks. The helpers for dates, paths and queries exist to
 * make that form exact.
 */
#include "app/environment/sigv4_signer.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/sha256.hpp"
#include "base/text.hpp"
#include "base/percent_encoding.hpp"

namespace quarnel::environment {
namespace {

// Pads to two digits, so 7 gives "07". The remainder keeps the result at two characters whatever
// is passed in.
std::string twoDigits(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
  return buffer;
}

struct UtcParts {
  int year;
  unsigned month, day, hour, minute, second;
};

// Calendar arithmetic on the UTC time line only: no locale, time zone or calendar setting
// of the machine can reach it.
UtcParts utcParts(base::Date date) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the time of day non-negative before 1970 as well:
  // half a second before the epoch becomes second -1, that is 23:59:59 on the previous day.
  auto seconds = floor<std::chrono::seconds>(date);
  auto dayPoint = floor<days>(seconds);
  year_month_day ymd{dayPoint};
  hh_mm_ss time{seconds - dayPoint};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(time.hours().count()), static_cast<unsigned>(time.minutes().count()),
          static_cast<unsigned>(time.seconds().count())};
}

std::string fourDigitYear(int year) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d", year);
  return buffer;
}

// Besides letters and digits, these four marks are the ones the signature format leaves unescaped.
// A slash is escaped too, so paths have to be split before they get here.
std::string percentEncode(std::string_view text) { return base::percentEncoded(text, "-_.~"); }

}  // namespace

// The compact form YYYYMMDDTHHMMSSZ, without separators and in whole seconds.
std::string SigV4Signer::amzDate(base::Date date) {
  auto t = utcParts(date);
  return fourDigitYear(t.year) + twoDigits(t.month) + twoDigits(t.day) + "T" + twoDigits(t.hour) + twoDigits(t.minute) +
         twoDigits(t.second) + "Z";
}

std::string SigV4Signer::dateStamp(base::Date date) {
  auto t = utcParts(date);
  return fourDigitYear(t.year) + twoDigits(t.month) + twoDigits(t.day);
}

// Returns the 32 raw bytes, not hex, because signature() feeds each result in as the next key.
std::string SigV4Signer::hmacSHA256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &length);
  // The length is passed explicitly since the digest may contain zero bytes, which would otherwise
  // end the string early.
  return std::string(reinterpret_cast<const char*>(out), length);
}

// Encodes each segment by itself and puts the slashes back, so "/a b/c" becomes "/a%20b/c". Empty
// segments survive, so double and trailing slashes stay as they are. The input must be decoded
// already, or its percent signs would be escaped a second time.
std::string SigV4Signer::canonicalURI(std::string_view decodedPath) {
  if (decodedPath.empty()) return "/";
  std::string out;
  std::size_t start = 0;
  while (true) {
    auto slash = decodedPath.find('/', start);
    out += percentEncode(decodedPath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// Decodes each name and value and encodes them afresh, so different spellings of one character end
// up the same: "%7E" and "~" both give "~". For example, "b=2&a=1&flag" becomes "a=1&b=2&flag=".
std::string SigV4Signer::canonicalQueryString(std::string_view url) {
  auto parts = parseUrl(url);
  if (!parts || !parts->rawQuery || parts->rawQuery->empty()) return "";
  struct Item {
    std::string name, value, sortKey;
  };
  std::vector<Item> items;
  // A view into parts, which therefore has to live until the loop is done.
  std::string_view rest = *parts->rawQuery;
  while (true) {
    auto amp = rest.find('&');
    auto piece = rest.substr(0, amp);
    // Splits at the first equals sign; later ones belong to the value, so "a=b=c" gives the value
    // "b=c", written as "b%3Dc".
    auto equals = piece.find('=');
    auto name = percentDecode(piece.substr(0, equals));
    auto value = equals == std::string_view::npos ? std::string() : percentDecode(piece.substr(equals + 1));
    // The normalised name is used for ordering alone; the output is built from the name as it was
    // decoded.
    items.push_back({name, value, base::nfc(name)});
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  // UTF-8 byte order is Unicode scalar order; equal names keep their order in the URL.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sortKey < b.sortKey; });
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += '&';
    out += percentEncode(item.name) + "=" + percentEncode(item.value);
  }
  return out;
}

SigV4Signer::CanonicalRequest SigV4Signer::canonicalRequest(const HttpRequest& request, std::string_view payloadHash) {
  if (request.url.empty()) throw SigV4SignerError();
  auto parts = parseUrl(request.url);
  std::string host = parts ? parts->host : std::string();
  // The host value carries an explicit port, as the Host header that is actually sent does.
  if (parts && parts->port) host += ":" + std::to_string(*parts->port);
  std::vector<std::pair<std::string, std::string>> pairs{{"host", host}};
  // Headers outside this list are left unsigned, so changing them later does not affect the
  // signature. Names are lowered and values trimmed because the canonical form requires both.
  for (const auto& [name, value] : request.headers.entries()) {
    auto lowered = base::lowercasedAscii(name);
    if (lowered == "x-amz-date" || lowered == "x-amz-security-token" || lowered == "x-amz-content-sha256" ||
        lowered == "content-type") {
      pairs.emplace_back(lowered, std::string(base::trimmedBytes(value, " \t")));
    }
  }
  // Sorting has to precede the loop below, which builds the header block and the name list in the
  // same order, for example "content-type;host;x-amz-date".
  std::sort(pairs.begin(), pairs.end());
  std::string headers, signedHeaders;
  for (const auto& [name, value] : pairs) {
    headers += name + ":" + value + "\n";
    if (!signedHeaders.empty()) signedHeaders += ';';
    signedHeaders += name;
  }
  // Each header line already ends in a line break, so the extra one after the block produces the
  // blank line the format demands. A request without a method is signed as GET.
  std::string text = request.method.value_or("GET") + "\n" + canonicalURI(parts ? parts->path : "") + "\n" +
                     canonicalQueryString(request.url) + "\n" + headers + "\n" + signedHeaders + "\n" +
                     std::string(payloadHash);
  return {text, signedHeaders};
}

std::string SigV4Signer::stringToSign(std::string_view canonicalRequest, std::string_view amzDate,
                                      std::string_view dateStamp) const {
  // The scope in the middle must match the one sign() writes into the Authorization header.
  return "AWS4-HMAC-SHA256\n" + std::string(amzDate) + "\n" + std::string(dateStamp) + "/" + region + "/" + service +
         "/aws4_request\n" + base::sha256Hex(canonicalRequest);
}

// Derives the key step by step from secret, date, region and service; the order is fixed by the
// scheme. The date stamp must be the one used in the string to sign.
std::string SigV4Signer::signature(std::string_view stringToSign, std::string_view dateStamp) const {
  auto key = hmacSHA256("AWS4" + credentials.secretKey, dateStamp);
  key = hmacSHA256(key, region);
  key = hmacSHA256(key, service);
  key = hmacSHA256(key, "aws4_request");
  return base::lowercaseHex(hmacSHA256(key, stringToSign));
}

void SigV4Signer::sign(HttpRequest& request, base::Date date) const {
  // Both strings come from the same moment, so the day in the scope cannot differ from the day in
  // the timestamp around midnight.
  auto timestamp = amzDate(date);
  auto stamp = dateStamp(date);
  request.headers.set("X-Amz-Date", timestamp);
  request.headers.set("X-Amz-Security-Token", credentials.sessionToken);
  // A request without a body gets the hash of zero bytes.
  auto payloadHash = base::sha256Hex(request.body ? *request.body : std::string());
  request.headers.set("X-Amz-Content-Sha256", payloadHash);
  // Runs after the three headers above are set, because it collects them from the request. URL,
  // method, body and content type must not change from here on, or the signature no longer
  // matches.
  auto canonical = canonicalRequest(request, payloadHash);
  auto scope = stamp + "/" + region + "/" + service + "/aws4_request";
  auto toSign = stringToSign(canonical.text, timestamp, stamp);
  request.headers.set("Authorization", "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyId + "/" + scope +
                                           ", SignedHeaders=" + canonical.signedHeaders +
                                           ", Signature=" + signature(toSign, stamp));
}

}  // namespace quarnel::environment
