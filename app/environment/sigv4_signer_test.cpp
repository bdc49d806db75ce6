/*
 * Pins the signer's output with fixed requests, dates and keys, from the key derivation up to
 * whole Authorization headers. Some tests drive sign() and read the headers it leaves on the
 * request; others call the static helpers directly, so a wrong signature can be narrowed down to
 * the path, the query, the dates or the key chain. The expected signatures are constants, so a
 * change to the canonical form, even of one byte, shows up as a mismatch. One test changes the
 * zone and locale of the whole process and puts them back at its end.
 */
#include "app/environment/sigv4_signer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>

#include "app/environment/testing/test_support.hpp"
#include "base/sha256.hpp"
#include "base/text.hpp"

namespace quarnel::environment {
namespace {

base::Date at(int year, unsigned month, unsigned day, int h, int m, int s) {
  using namespace std::chrono;
  // The parameter year hides the type of that name, hence the full std::chrono::year. sys_days
  // counts in UTC, so the machine's zone plays no part.
  return sys_days{std::chrono::year{year} / month / day} + hours{h} + minutes{m} + seconds{s};
}

AWSCredentials exampleCredentials(std::string session) {
  return {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::move(session), {}};
}

// The signing-key derivation of the published AWS example (2012-02-15, us-east-1, iam).
TEST(SigV4Signer, DerivesThePublishedSigningKey) {
  auto key = SigV4Signer::hmacSHA256("AWS4wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20120215");
  // Each digest is the key of the next step and goes in as raw bytes; hex is made only for the
  // comparison.
  for (const char* data : {"us-east-1", "iam", "aws4_request"}) key = SigV4Signer::hmacSHA256(key, data);
  EXPECT_EQ(base::lowercaseHex(key), "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

// Vectors computed independently with Python's hmac and hashlib over the same signed headers.
TEST(SigV4Signer, SignsAFunctionRequestByteForByte) {
  HttpRequest request;
  request.url = "https://abc.lambda-url.us-east-1.on.aws/";
  request.method = "POST";
  request.body = R"({"a":1})";
  // Odd case and padding on purpose: the canonical form lower-cases header names and trims values,
  // as the content-type entry of SignedHeaders below reflects.
  request.headers.set("content-TYPE", " application/json ");
  request.headers.set("X-Id-Token", "id");
  // Neither this header nor X-Id-Token appears in the expected SignedHeaders: the signer covers a
  // fixed choice, not whatever the request carries.
  request.headers.set("X-Custom", "ignored");
  request.headers.set("Authorization", "left from an earlier signing");
  SigV4Signer signer(exampleCredentials("SESSION"), "us-east-1", "lambda");
  // Single-digit month, day, minute and second check the zero padding: 20260304T000509Z.
  signer.sign(request, at(2026, 3, 4, 0, 5, 9));
  EXPECT_EQ(request.headers.get("X-Amz-Date"), "20260304T000509Z");
  EXPECT_EQ(request.headers.get("X-Amz-Security-Token"), "SESSION");
  EXPECT_EQ(request.headers.get("X-Amz-Content-Sha256"),
            "015abd7f5cc57a2dd94b7590f04ad8084273905ee33ec5cebeae62276a97f862");
  EXPECT_EQ(request.headers.get("Authorization"),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20260304/us-east-1/lambda/aws4_request, "
            "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "
            "Signature=bfd3df28c7af803e8417734b91670ebcdc379f1d5732fd252f502cce73c87d49");
  // Signing again later replaces all four headers.
  signer.sign(request, at(2026, 3, 4, 0, 5, 9));
  // Counts the raw entries, because a lookup by name yields one value and would hide a duplicate.
  auto count = std::ranges::count_if(request.headers.entries(), [](const auto& e) { return e.first == "X-Amz-Date"; });
  EXPECT_EQ(count, 1);
}

TEST(SigV4Signer, EncodesPathSegmentsAndSortsQueryItemsStably) {
  HttpRequest request;
  // The doubled slash must survive as an empty segment. Items sort by decoded name, so é follows b
  // although its encoded form starts with a percent sign, which sorts before letters; the two a
  // items keep their order, z before 1.
  request.url = "https://example.amazonaws.com/my%20path/caf%C3%A9//x?b=2&a=z%20z&a=1&%C3%A9=v";
  request.method = "GET";
  auto canonical = SigV4Signer::canonicalRequest(request, base::sha256Hex(""));
  EXPECT_EQ(canonical.text.substr(0, canonical.text.find("\nhost")),
            "GET\n/my%20path/caf%C3%A9//x\na=z%20z&a=1&b=2&%C3%A9=v");
  SigV4Signer signer(exampleCredentials("TOKEN"), "us-east-1", "lambda");
  signer.sign(request, at(2015, 12, 30, 23, 59, 59));
  EXPECT_NE(request.headers.get("Authorization")->find(
                "SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "
                "Signature=b2e8b7e0869ee17c3c6f0df4dfbf4327f8d92c45fc09d0c83def80f3f45869d7"),
            std::string::npos);
}

TEST(SigV4Signer, CanonicalPiecesOfTheEdgeCases) {
  EXPECT_EQ(SigV4Signer::canonicalURI(""), "/");
  EXPECT_EQ(SigV4Signer::canonicalURI("/"), "/");
  // Dot segments stay as they are; only the space is encoded.
  EXPECT_EQ(SigV4Signer::canonicalURI("/a b/./.."), "/a%20b/./..");
  EXPECT_EQ(SigV4Signer::canonicalQueryString("https://h.example/p"), "");
  EXPECT_EQ(SigV4Signer::canonicalQueryString("https://h.example/p?flag"), "flag=");
  HttpRequest request;
  request.url = "https://h.example";
  auto canonical = SigV4Signer::canonicalRequest(request, "HASH");
  EXPECT_EQ(canonical.text, "GET\n/\n\nhost:h.example\n\nhost\nHASH");  // empty query line
}

TEST(SigV4Signer, DateTextsAreUtcWhateverTheLocaleOrZone) {
  const char* savedZone = std::getenv("TZ");
  // Copied at once, since the setenv below may invalidate the pointer; afterwards savedZone only
  // tells whether TZ was set.
  std::string saved = savedZone ? savedZone : "";
  setenv("TZ", "Pacific/Kiritimati", 1);  // already the next day there
  tzset();
  std::setlocale(LC_ALL, "th_TH.UTF-8");  // a Buddhist-calendar locale where installed
  auto date = at(2026, 1, 1, 0, 3, 4);
  EXPECT_EQ(SigV4Signer::amzDate(date), "20260101T000304Z");
  EXPECT_EQ(SigV4Signer::dateStamp(date), "20260101");
  // In that zone, UTC+14, this is 13:00 on 1 January 2027, so a text made from local time would
  // even show another year.
  EXPECT_EQ(SigV4Signer::amzDate(at(2026, 12, 31, 23, 0, 0)), "20261231T230000Z");
  std::setlocale(LC_ALL, "C");
  if (savedZone) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(SigV4Signer, ARequestWithoutAUrlKeepsThreeHeadersAndNoAuthorization) {
  HttpRequest request;
  SigV4Signer signer(exampleCredentials("S"), "us-east-1", "lambda");
  // The default request has an empty URL; the checks below pin how far signing got before the
  // throw.
  EXPECT_THROW(signer.sign(request, at(2026, 1, 1, 0, 0, 0)), SigV4SignerError);
  EXPECT_TRUE(request.headers.get("X-Amz-Date"));
  EXPECT_TRUE(request.headers.get("X-Amz-Security-Token"));
  EXPECT_EQ(request.headers.get("X-Amz-Content-Sha256"), base::sha256Hex(""));
  EXPECT_FALSE(request.headers.get("Authorization"));
  EXPECT_STREQ(SigV4SignerError().what(), "Request to sign is missing a URL");
}

}  // namespace
}  // namespace quarnel::environment
