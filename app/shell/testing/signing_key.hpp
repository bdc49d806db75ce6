// An Ed25519 signing key made for a test, standing in for the release key: the installer is
// given its public half. Test support only.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/shell/update_installer.hpp"
#include "base/base64.hpp"

namespace quarnel::shell::testing {

struct SigningKey {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  SigningKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    EVP_PKEY_keygen_init(context.get());
    EVP_PKEY_keygen(context.get(), &made);
    key.reset(made);
  }
  std::string publicKey() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key.get(), raw, &length);
    return base::encodeBase64(std::string_view(reinterpret_cast<char*>(raw), length));
  }
  std::string sign(std::string_view data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return base::encodeBase64(std::string_view(reinterpret_cast<char*>(signature), length));
  }
  // The signature a release carries in the feed.
  std::string signRelease(const std::string& version, std::int64_t build, const std::string& platform,
                          std::string_view archive) const {
    return sign(releaseStatement({version, build, platform}, archive));
  }
};

}  // namespace quarnel::shell::testing
