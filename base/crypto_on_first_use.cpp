// OpenSSL's libcrypto, which hashes and signs only once a run, a signed request or an update
// is under way, loads the first time one of its functions is called instead of at every start
// of the program: mapped and bound before main it cost the window's first frame some 120 page
// faults and 2-5 ms (bench/README.md). Each function the program calls is defined here with the
// header's own declaration (a signature that drifted from it does not compile) and forwards to
// the library's, resolved once. A program that links libcrypto itself as well (the tests' HTTPS
// server) reaches the same library through these. The library is part of the installation: one
// that does not load stops the program with what is missing, where the loader would have
// refused to start it.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/on_first_use.hpp"

namespace {

constexpr const char* kLibrary = "libcrypto.so.3";

void* resolve(const char* name) {
  static void* const handle = quarnel::base::openOnFirstUse(kLibrary, "hashes and signs its requests and updates", "OpenSSL (libssl3)",
                                                             quarnel::base::LogTag::Platform);
  return quarnel::base::resolveOnFirstUse(handle, kLibrary, name, "the OpenSSL");
}

}  // namespace

QUARNEL_ON_FIRST_USE(resolve, const EVP_MD *, EVP_sha256, (void), ())
QUARNEL_ON_FIRST_USE(resolve, EVP_MD_CTX *, EVP_MD_CTX_new, (void), ())
QUARNEL_ON_FIRST_USE(resolve, void, EVP_MD_CTX_free, (EVP_MD_CTX *ctx), (ctx))
QUARNEL_ON_FIRST_USE(resolve, int, EVP_DigestInit_ex, (EVP_MD_CTX *ctx, const EVP_MD *type, ENGINE *impl), (ctx, type, impl))
QUARNEL_ON_FIRST_USE(resolve, int, EVP_DigestUpdate, (EVP_MD_CTX *ctx, const void *d, size_t cnt), (ctx, d, cnt))
QUARNEL_ON_FIRST_USE(resolve, int, EVP_DigestFinal_ex, (EVP_MD_CTX *ctx, unsigned char *md, unsigned int *s), (ctx, md, s))
QUARNEL_ON_FIRST_USE(resolve, unsigned char *, HMAC, (const EVP_MD *evp_md, const void *key, int key_len, const unsigned char *data, size_t data_len, unsigned char *md, unsigned int *md_len), (evp_md, key, key_len, data, data_len, md, md_len))
QUARNEL_ON_FIRST_USE(resolve, EVP_PKEY *, EVP_PKEY_new_raw_public_key, (int type, ENGINE *e, const unsigned char *pub, size_t len), (type, e, pub, len))
QUARNEL_ON_FIRST_USE(resolve, void, EVP_PKEY_free, (EVP_PKEY *pkey), (pkey))
QUARNEL_ON_FIRST_USE(resolve, int, EVP_DigestVerifyInit, (EVP_MD_CTX *ctx, EVP_PKEY_CTX **pctx, const EVP_MD *type, ENGINE *e, EVP_PKEY *pkey), (ctx, pctx, type, e, pkey))
QUARNEL_ON_FIRST_USE(resolve, int, EVP_DigestVerify, (EVP_MD_CTX *ctx, const unsigned char *sigret, size_t siglen, const unsigned char *tbs, size_t tbslen), (ctx, sigret, siglen, tbs, tbslen))
