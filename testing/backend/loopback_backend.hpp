// A loopback HTTP server that speaks the backend's JSON: the user-pool operations (AWS JSON
// 1.1 with the operation in X-Amz-Target) and their error bodies, the identity-pool calls,
// the website's bootstrap documents and sign-up token, the runtime configuration, a bearer
// HTTP API and a function URL that checks the SigV4 signature it receives. It counts
// requests per route, and a test may queue canned answers (status, body, delay) in front of
// any route to play a faulty or slow server. Other areas add routes with addRoute().
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::testing {

class PresignedStorage;

struct BackendRequest {
  std::string method, path, body;
  std::multimap<std::string, std::string> headers;  // lower-case names
  std::multimap<std::string, std::string> query;    // decoded query parameters
  std::string header(std::string_view name) const;
};

struct BackendResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::map<std::string, std::string> headers;
  std::chrono::milliseconds delay{0};  // wait before answering (a slow or silent server)
};

class LoopbackBackend {
 public:
  struct Options {
    std::uint16_t port = 0;  // 0: any free port
    // Where the accounts and the tokens issued live between runs; empty: in memory only.
    // Passwords are kept as salted hashes, never as typed.
    std::filesystem::path dataFolder;
    // The confirmation and reset codes: called for each code issued, with the address and
    // "sign-up" or "reset". None: every code is "123456", as the tests expect.
    std::function<std::string(const std::string& email, const std::string& purpose)> issueCode;
  };

  LoopbackBackend();
  explicit LoopbackBackend(Options options);
  ~LoopbackBackend();
  LoopbackBackend(const LoopbackBackend&) = delete;
  LoopbackBackend& operator=(const LoopbackBackend&) = delete;

  // "http://127.0.0.1:<port>"
  std::string origin() const;

  // Routes are named "POST <X-Amz-Target>" for the JSON 1.1 operations (user and identity
  // pool alike) and "<METHOD> <path>" for everything else.
  int count(const std::string& route) const;
  std::vector<BackendRequest> requests(const std::string& route) const;
  // Answers the next request of the route with `response` instead of the built-in handler.
  void enqueue(const std::string& route, BackendResponse response);
  // Answers every request of the route so until replaced or cleared.
  void setResponse(const std::string& route, BackendResponse response);
  void clearResponse(const std::string& route);
  // A handler of another area's endpoint; a route ending in "*" takes every path it begins
  // (exact routes win, then the longest such stem).
  void addRoute(const std::string& route, std::function<BackendResponse(const BackendRequest&)> handler);

  // Whether `idToken` is one the pool issued (for handlers that check a bearer token).
  bool isCurrentIdToken(const std::string& idToken) const;

  // The sync API ("<apiBase>/sync/...") and the presigned object store behind it, which keeps
  // the objects in `dataFolder`; the store is reachable for tests that play a failing one.
  PresignedStorage& enableSync(const std::filesystem::path& dataFolder, const std::string& apiBase = "");

  // User pool.
  void addUser(const std::string& email, const std::string& password, bool confirmed = true);
  std::string subjectOf(const std::string& email) const;
  bool hasUser(const std::string& email) const;
  std::string confirmationCode() const { return "123456"; }
  void setSignupToken(std::optional<std::string> token);  // none: the website answers 403
  void setTokenLifetime(std::chrono::seconds lifetime);
  // An ID token as the pool issues it (signed with nothing the client checks).
  std::string makeToken(const std::string& subject, std::int64_t expiresAtUnixSeconds, const std::string& use) const;
  // Revokes every refresh token issued so far.
  void revokeRefreshTokens();
  std::string userPoolId() const { return "us-east-1_Loopback"; }
  std::string clientId() const { return "loopback-client"; }

  // Identity pool.
  std::string identityPoolId() const { return "us-east-1:00000000-0000-0000-0000-000000000001"; }
  void setCredentialLifetime(std::chrono::seconds lifetime);
  // Credentials of the last GetCredentialsForIdentity answer.
  std::string lastAccessKeyId() const;

  // The function URL ("POST /function") and the signature problem it found last, if any.
  std::string functionPath() const { return "/function"; }
  std::string lastSignatureProblem() const;
  // Answers correctly signed function requests (403 answers the others); the default answers
  // {"success":true}. The inference client's stand-in plugs its prompt handling in here.
  void setFunctionHandler(std::function<BackendResponse(const BackendRequest&)> handler);

  // The HTTP API ("/api/..."): answers {"ok":true,"path":...} to a current ID token.
  // "GET /api/inference/local-models?pack=P" answers the manifest set for P, 404 for others.
  void setLocalModelsManifest(const std::string& pack, std::string manifestJson);
  // The website and documents.
  void setBootstrapDocument(const std::string& environment, BackendResponse response);
  void setRuntimeConfig(BackendResponse response);  // "GET /runtime-config.json"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::testing
