// AWS Signature Version 4 in its header form with a single-chunk payload, for requests to the
// inference and segmentation function URLs. Every open choice of the procedure is fixed here
// (signed headers, path and query encoding, date texts), so a signature is reproducible byte
// for byte.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "app/environment/http_transport.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "base/error.hpp"
#include "base/iso8601.hpp"

namespace quarnel::environment {

class SigV4SignerError : public Error {
 public:
  enum class Kind { requestMissingURL };
  SigV4SignerError() : Error("Request to sign is missing a URL") {}
  Kind kind() const { return Kind::requestMissingURL; }
};

struct SigV4Signer {
  AWSCredentials credentials;
  std::string region;
  std::string service;

  SigV4Signer(AWSCredentials credentials, std::string region, std::string service)
      : credentials(std::move(credentials)), region(std::move(region)), service(std::move(service)) {}

  // Adds or replaces X-Amz-Date, X-Amz-Security-Token, X-Amz-Content-Sha256 and
  // Authorization; URL, method and body stay. Throws SigV4SignerError for a request without
  // a URL, after the first three headers were set.
  void sign(HttpRequest& request, base::Date date) const;

  // "yyyyMMdd'T'HHmmss'Z'" and "yyyyMMdd", in UTC whatever the locale.
  static std::string amzDate(base::Date date);
  static std::string dateStamp(base::Date date);
  static std::string hmacSHA256(std::string_view key, std::string_view data);

  struct CanonicalRequest {
    std::string text;
    std::string signedHeaders;
  };
  static CanonicalRequest canonicalRequest(const HttpRequest& request, std::string_view payloadHash);
  static std::string canonicalURI(std::string_view decodedPath);
  static std::string canonicalQueryString(std::string_view url);
  std::string stringToSign(std::string_view canonicalRequest, std::string_view amzDate, std::string_view dateStamp) const;
  std::string signature(std::string_view stringToSign, std::string_view dateStamp) const;
};

}  // namespace quarnel::environment
