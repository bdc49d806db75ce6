/*
 * Serves canned answers over HTTPS on loopback, with a certificate made afresh for each server.
 * The constructor writes the certificate to a temporary folder, registers one GET handler, binds a
 * port and starts the listening thread, returning once the server runs; a client given that file
 * can verify the connection. serve() and count() share two maps with the handler under one mutex.
 * The destructor stops the server and joins the thread before the folder and the state go.
 */
#include "app/shell/testing/loopback_https.hpp"

// The server side of TLS; pkg-config may have asked for it already.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quarnel::shell::testing {
namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Issuer and subject are the same certificate, as it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("cannot make a certificate extension");
  // Appends a copy, so the original is still ours to free.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A self-signed P-256 certificate for 127.0.0.1 that is its own authority, valid for a day.
std::pair<Key, Certificate> makeCertificate() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate certificate(X509_new(), X509_free);
  if (!key || !certificate) throw std::runtime_error("cannot make a test certificate");
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), static_cast<long>(::getpid()));
  // Starts an hour back, so a clock slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
  // "hash" is computed from the public key, which must therefore be set by now.
  addExtension(certificate.get(), NID_subject_key_identifier, "hash");
  // Clients that connect to an address match it against this entry, not the common name.
  addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1");
  // The signature covers all the fields above, so it comes last; a later change would invalidate
  // it.
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign a test certificate");
  return {std::move(key), std::move(certificate)};
}

}  // namespace

struct LoopbackHttpsServer::Impl {
  // Declared before `server`, whose initializer takes the key and certificate from it.
  std::pair<Key, Certificate> identity = makeCertificate();
  httplib::SSLServer server{identity.second.get(), identity.first.get()};
  fs::path folder;
  int port = 0;
  std::thread thread;
  // Guards `answers` and `counts`, used by both the tests and the server's threads.
  mutable std::mutex mutex;
  std::map<std::string, HttpsAnswer> answers;
  std::map<std::string, int> counts;
};

LoopbackHttpsServer::LoopbackHttpsServer() : impl_(std::make_unique<Impl>()) {
  // A writable array, because mkdtemp replaces the X's in place with the real name.
  char pattern[] = "/tmp/quarnel-https-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the test certificate");
  impl_->folder = pattern;
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(certificateFile().c_str(), "w"), std::fclose);
  if (!file || PEM_write_X509(file.get(), impl_->identity.second.get()) != 1) {
    throw std::runtime_error("cannot write the test certificate");
  }
  // Closing flushes the buffered PEM text, so the file is complete before a client reads it.
  file.reset();

  impl_->server.Get(R"(/.*)", [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(impl->mutex);
    // Counted before the lookup, so requests answered with 404 count too.
    ++impl->counts[request.path];
    auto found = impl->answers.find(request.path);
    if (found == impl->answers.end()) {
      response.status = 404;
      return;
    }
    response.status = found->second.status;
    response.set_content(found->second.body, found->second.contentType.c_str());
  });
  // Binding before the thread starts makes the port known to origin() and lets a failure throw
  // here.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("cannot listen on loopback");
  // The thread uses the Impl directly, so it must be joined before that is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  // Makes listen_after_bind() return; without it the join would wait forever.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(impl_->folder, ignored);
}

std::string LoopbackHttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

fs::path LoopbackHttpsServer::certificateFile() const { return impl_->folder / "authority.pem"; }

void LoopbackHttpsServer::serve(const std::string& path, HttpsAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  // Replaces an earlier answer for the path, and later requests get the new one.
  impl_->answers[path] = std::move(answer);
}

int LoopbackHttpsServer::count(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->counts.find(path);
  return found == impl_->counts.end() ? 0 : found->second;
}

}  // namespace quarnel::shell::testing
