#include "base/base64.hpp"
#include "testing/backend/loopback_backend.hpp"
#include "testing/backend/presigned_storage.hpp"
#include "testing/backend/sync_routes.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

namespace quarnel::testing {
using nlohmann::json;

namespace {

std::string lower(std::string text) {
  // tolower is only defined for values an unsigned char can hold, so the lambda takes its argument
  // as one; a negative char would be undefined behaviour.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string base64Url(std::string_view bytes) { return base::encodeBase64Url(bytes); }

std::string hex(const unsigned char* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    // The high four bits come first: byte 0xAF gives digits[10] and then digits[15], so "af". The
    // lower-case output matters because signatures and payload hashes are compared as text.
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return hex(digest, sizeof digest);
}

// Returns the raw 32 bytes of HMAC-SHA256, not hex, because the signing key is derived by feeding
// one result in as the key of the next call. The explicit length keeps zero bytes inside the
// string.
std::string hmac(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &length);
  return std::string(reinterpret_cast<char*>(out), length);
}

// RFC 3986 unreserved characters stay; every other byte is %XX (upper case).
std::string awsEncode(std::string_view text) {
  std::string out;
  // Reading each byte as unsigned keeps isalnum defined and stops bytes above 0x7F from being
  // sign-extended by the format. A space becomes %20 and a slash %2F, so callers that need
  // separators must add them themselves.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // Four characters hold the percent sign, two digits and the terminating zero.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

BackendResponse cognitoError(int status, const std::string& type, const std::string& message) {
  // The error name travels in "__type"; an empty message leaves the "message" field out
  // altogether.
  json body{{"__type", type}};
  if (!message.empty()) body["message"] = message;
  return {status, body.dump(), "application/x-amz-json-1.1", {}, {}};
}

BackendResponse ok(const json& body) { return {200, body.dump(), "application/x-amz-json-1.1", {}, {}}; }

}  // namespace

std::string BackendRequest::header(std::string_view name) const {
  // The stored names are lower case, so the wanted name is lowered before the lookup. A missing
  // header and an empty one both come back as an empty string.
  auto found = headers.find(lower(std::string(name)));
  return found == headers.end() ? std::string() : found->second;
}

// The server's state, plus the built-in answers. The methods here do not lock: once the server is
// listening, the caller must hold the mutex around anything that touches shared members.
struct LoopbackBackend::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  Options options;

  // Mutable so that const queries can lock it. It is not recursive, so code that runs with it
  // held, including the options.issueCode callback, must not call a public method that locks.
  mutable std::mutex mutex;
  // The three maps of answers and this log share one key, the route name the handler builds.
  std::map<std::string, std::vector<BackendRequest>> log;
  std::map<std::string, std::deque<BackendResponse>> queued;
  std::map<std::string, BackendResponse> fixed;
  std::map<std::string, std::function<BackendResponse(const BackendRequest&)>> routes;
  // method -> prefix -> handler

  struct User {
    // passwordHash is the hex SHA-256 of salt followed by password, and subject is the stable id
    // put into tokens. load() fills this struct by position, so the order of the fields must match
    // the order there.
    std::string passwordHash, salt, subject;
    bool confirmed = true;
    std::string code;  // the last confirmation or reset code issued; empty: none
  };

  static std::string hashed(const std::string& salt, const std::string& password) { return sha256Hex(salt + password); }
  static User makeUser(const std::string& password, std::string subject, bool confirmed) {
    unsigned char random[16];
    // Sixteen random bytes become a 32-character hex salt, so two users with the same password get
    // different hashes. Without random bytes no user is made.
    if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("no random bytes for a password salt");
    User user;
    user.salt = hex(random, sizeof random);
    user.passwordHash = hashed(user.salt, password);
    user.subject = std::move(subject);
    user.confirmed = confirmed;
    return user;
  }
  static bool passwordMatches(const User& user, const std::string& password) {
    return user.passwordHash == hashed(user.salt, password);
  }
  static void setPassword(User& user, const std::string& password) { user.passwordHash = hashed(user.salt, password); }

  // A new code for the user; the caller holds the mutex.
  void issueCode(const std::string& email, const std::string& purpose) {
    // Writes through users[email], which would create an empty user for an unknown address; the
    // callers make or look up the account first.
    users[email].code = options.issueCode ? options.issueCode(email, purpose) : "123456";
  }
  bool codeMatches(const std::string& email, const std::string& code) const {
    // Throws for an unknown address, so callers check that the user exists beforehand.
    const auto& user = users.at(email);
    if (!options.issueCode) return code == "123456";
    // A used code is cleared to an empty string, and the emptiness check keeps an empty submitted
    // code from matching it.
    return !user.code.empty() && code == user.code;
  }

  std::filesystem::path storeFile() const { return options.dataFolder / "accounts.json"; }

  // Writes the accounts and live tokens; the caller holds the mutex. A stand-in that cannot
  // keep its accounts says so on its console rather than pretending.
  void save() {
    if (options.dataFolder.empty()) return;
    // The serial is stored with the accounts so that subjects made after a restart continue the
    // numbering instead of starting again at sub-1. Access keys, queued answers and the request
    // log are not stored.
    json document{{"serial", serial}, {"users", json::object()}, {"refreshTokens", refreshTokens},
                  {"idTokens", idTokens}};
    for (const auto& [email, user] : users) {
      document["users"][email] = {{"passwordHash", user.passwordHash}, {"salt", user.salt}, {"subject", user.subject},
                                  {"confirmed", user.confirmed}, {"code", user.code}};
    }
    // The result of creating the folder is not examined here; if the folder is missing, opening
    // the file fails and is reported below. The variable is used again for the rename.
    std::error_code error;
    std::filesystem::create_directories(options.dataFolder, error);
    // The text goes to accounts.json.partial first and replaces the real file by a rename, so a
    // write that is seen to fail returns early and leaves the previous accounts in place.
    auto temporary = storeFile();
    temporary += ".partial";
    {
      // The inner scope closes the stream, which flushes what is still buffered, before the rename
      // happens.
      std::ofstream out(temporary, std::ios::trunc);
      out << document.dump(2);
      if (!out) {
        std::fprintf(stderr, "standin-backend: cannot write %s\n", temporary.c_str());
        return;
      }
    }
    std::filesystem::rename(temporary, storeFile(), error);
    if (error) std::fprintf(stderr, "standin-backend: cannot keep %s: %s\n", storeFile().c_str(), error.message().c_str());
  }

  void load() {
    if (options.dataFolder.empty()) return;
    std::ifstream in(storeFile());
    // No file yet means a first run, which starts with no accounts.
    if (!in) return;
    // With exceptions turned off the parser returns a discarded value on bad input, so the error
    // raised below can name the file. It leaves the constructor, and the backend does not start.
    auto document = json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
      throw std::runtime_error("the accounts file " + storeFile().string() + " is not readable JSON; move it away to start afresh");
    }
    serial = document.value("serial", 0);
    // The users are copied into a named object because items() refers to the object it walks; a
    // temporary from value() could be gone before the loop ends.
    const json stored = document.value("users", json::object());
    for (const auto& [email, entry] : stored.items()) {
      // An entry without "confirmed" loads as unconfirmed, unlike a default-made User, which is
      // confirmed.
      users[email] = User{entry.value("passwordHash", ""), entry.value("salt", ""), entry.value("subject", ""),
                          entry.value("confirmed", false), entry.value("code", "")};
    }
    refreshTokens = document.value("refreshTokens", std::map<std::string, std::string>{});
    idTokens = document.value("idTokens", std::set<std::string>{});
  }
  std::map<std::string, User> users;
  // With no value, the website refuses to hand out a token and SignUp refuses every request, since
  // there is nothing to match.
  std::optional<std::string> signupToken = "loopback-signup-token";
  std::map<std::string, std::string> localModelManifests;  // pack -> manifest JSON
  std::chrono::seconds tokenLifetime{3600};
  std::chrono::seconds credentialLifetime{3600};
  // Membership here is what makes an ID token valid; the token text itself is not parsed again.
  std::set<std::string> idTokens;
  std::map<std::string, std::string> refreshTokens;  // token -> email
  // One counter numbers subjects, token ids, refresh tokens and access keys, so numbers within one
  // kind have gaps.
  int serial = 0;
  struct Credentials {
    std::string secret, session;
  };
  // Held in memory only, so a key issued before a restart is afterwards answered with "unknown
  // access key".
  std::map<std::string, Credentials> credentials;  // access key id -> secret, session token
  std::string lastAccessKey;
  std::string lastSignatureProblem;
  std::function<BackendResponse(const BackendRequest&)> functionHandler;
  // Declared before syncRoutes, so it is destroyed after the routes that are built on it.
  std::unique_ptr<PresignedStorage> syncStorage;
  std::unique_ptr<SyncRoutes> syncRoutes;

  std::string token(const std::string& subject, std::int64_t exp, const std::string& use, const std::string& email = "") {
    // The increasing "jti" makes tokens differ even for the same subject in the same second, which
    // the set of ID tokens needs to tell them apart.
    json payload{{"sub", subject}, {"exp", exp}, {"token_use", use}, {"jti", ++serial}};
    if (!email.empty()) payload["email"] = email;  // ID tokens name the account's address
    // Has the three dot-separated parts of a JWT, but the last is a fixed word in place of a
    // signature.
    return base64Url(R"({"alg":"none","typ":"JWT"})") + "." + base64Url(payload.dump()) + ".loopback";
  }

  // Tokens for a user; the caller holds the mutex.
  json issue(const std::string& email, bool withRefresh) {
    // Each token takes the next serial. If the serial stands at 1, the access token gets jti 2,
    // the ID token jti 3 and the refresh token is "refresh-4".
    auto exp = unixNow() + tokenLifetime.count();
    const auto& user = users.at(email);
    json result{{"AccessToken", token(user.subject, exp, "access")},
                {"IdToken", token(user.subject, exp, "id", email)},
                {"ExpiresIn", tokenLifetime.count()},
                {"TokenType", "Bearer"}};
    // Only the ID token is recorded, so an access token presented as a bearer token or login is
    // refused.
    idTokens.insert(result["IdToken"].get<std::string>());
    if (withRefresh) {
      auto refresh = "refresh-" + std::to_string(++serial);
      refreshTokens[refresh] = email;
      result["RefreshToken"] = refresh;
    }
    return result;
  }

  // Only tokens this pool issued count; their expiry is the client's concern.
  bool idTokenIsCurrent(const std::string& idToken) const { return idTokens.contains(idToken); }

  // Runs one user-pool operation; the caller holds the mutex. Branches that change accounts or
  // tokens call save() before they return, so the file follows what the client was told.
  BackendResponse userPool(const std::string& operation, const json& body) {
    auto clientOk = body.value("ClientId", std::string()) == "loopback-client";
    std::string email = body.value("Username", std::string());
    if (operation == "SignUp") {
      if (!clientOk) return cognitoError(400, "ResourceNotFoundException", "User pool client does not exist.");
      bool tokenOk = false;
      // One matching entry is enough, and other validation entries are ignored. The test of
      // signupToken comes before it is dereferenced.
      for (const auto& entry : body.value("ValidationData", json::array()))
        tokenOk |= entry.value("Name", "") == "signup_token" && signupToken && entry.value("Value", "") == *signupToken;
      if (!tokenOk) return cognitoError(400, "UserLambdaValidationException", "PreSignUp failed with error Invalid sign-up token.");
      if (users.contains(email)) return cognitoError(400, "UsernameExistsException", "An account with the given email already exists.");
      // The user must be stored before issueCode() runs, because the code is written into the
      // stored record and a later assignment would wipe it out.
      users[email] = makeUser(body.value("Password", ""), "sub-" + std::to_string(++serial), false);
      issueCode(email, "sign-up");
      save();
      return ok({{"UserConfirmed", false}, {"UserSub", users[email].subject}});
    }
    if (operation == "ConfirmSignUp") {
      if (!users.contains(email)) return cognitoError(400, "UserNotFoundException", "Username/client id combination not found.");
      if (!codeMatches(email, body.value("ConfirmationCode", ""))) return cognitoError(400, "CodeMismatchException", "Invalid verification code provided, please try again.");
      users[email].confirmed = true;
      // Once used, the code is cleared, so a generated code does not work a second time.
      users[email].code.clear();
      save();
      return ok(json::object());
    }
    if (operation == "ResendConfirmationCode" || operation == "ForgotPassword") {
      if (!users.contains(email)) return cognitoError(400, "UserNotFoundException", "Username/client id combination not found.");
      // Both operations replace the user's single code, so with a generator a reset code takes the
      // place of a pending sign-up code. The purpose tells the generator which one is wanted.
      issueCode(email, operation == "ForgotPassword" ? "reset" : "sign-up");
      save();
      return ok({{"CodeDeliveryDetails", {{"DeliveryMedium", "EMAIL"}}}});
    }
    if (operation == "ConfirmForgotPassword") {
      if (!users.contains(email)) return cognitoError(400, "UserNotFoundException", "Username/client id combination not found.");
      if (!codeMatches(email, body.value("ConfirmationCode", ""))) return cognitoError(400, "CodeMismatchException", "Invalid verification code provided, please try again.");
      setPassword(users[email], body.value("Password", ""));
      users[email].code.clear();
      save();
      return ok(json::object());
    }
    if (operation == "ChangePassword") {
      auto access = body.value("AccessToken", "");
      for (auto& [name, user] : users) {
        if (passwordMatches(user, body.value("PreviousPassword", "")) && access.find('.') != std::string::npos) {
          setPassword(user, body.value("ProposedPassword", ""));
          save();
          return ok(json::object());
        }
      }
      return cognitoError(400, "NotAuthorizedException", "Incorrect username or password.");
    }
    if (operation == "InitiateAuth") {
      if (!clientOk) return cognitoError(400, "ResourceNotFoundException", "User pool client does not exist.");
      auto flow = body.value("AuthFlow", "");
      auto parameters = body.value("AuthParameters", json::object());
      if (flow == "USER_PASSWORD_AUTH") {
        auto name = parameters.value("USERNAME", "");
        auto found = users.find(name);
        // An unknown address and a wrong password get the same answer.
        if (found == users.end() || !passwordMatches(found->second, parameters.value("PASSWORD", "")))
          return cognitoError(400, "NotAuthorizedException", "Incorrect username or password.");
        // Checked after the password, so a client hears that an account is unconfirmed only when
        // it gave the right password.
        if (!found->second.confirmed) return cognitoError(400, "UserNotConfirmedException", "User is not confirmed.");
        // issue() adds tokens and moves the serial, so the answer is built first and save() then
        // writes the new state.
        auto answer = ok({{"AuthenticationResult", issue(name, true)}, {"ChallengeParameters", json::object()}});
        save();
        return answer;
      }
      if (flow == "REFRESH_TOKEN_AUTH") {
        auto found = refreshTokens.find(parameters.value("REFRESH_TOKEN", ""));
        if (found == refreshTokens.end()) return cognitoError(400, "NotAuthorizedException", "Invalid Refresh Token");
        // The pool answers a refresh without a new refresh token.
        auto answer = ok({{"AuthenticationResult", issue(found->second, false)}, {"ChallengeParameters", json::object()}});
        save();
        return answer;
      }
      return cognitoError(400, "InvalidParameterException", "Unsupported auth flow.");
    }
    return cognitoError(400, "UnknownOperationException", "");
  }

  BackendResponse identityPool(const std::string& operation, const json& body) {
    // Logins must hold exactly one entry, under this pool's provider name, whose value is a
    // recorded ID token. The size and contains tests come first, so the indexing never inserts a
    // missing key.
    auto logins = body.value("Logins", json::object());
    std::string provider = "cognito-idp.us-east-1.amazonaws.com/us-east-1_Loopback";
    if (logins.size() != 1 || !logins.contains(provider) || !logins[provider].is_string() ||
        !idTokenIsCurrent(logins[provider].get<std::string>())) {
      return cognitoError(400, "NotAuthorizedException", "Invalid login token.");
    }
    if (operation == "GetId") {
      if (body.value("IdentityPoolId", "") != "us-east-1:00000000-0000-0000-0000-000000000001")
        return cognitoError(400, "ResourceNotFoundException", "IdentityPool not found.");
      return ok({{"IdentityId", "us-east-1:identity-1"}});
    }
    if (operation == "GetCredentialsForIdentity") {
      if (body.value("IdentityId", "") != "us-east-1:identity-1") return cognitoError(400, "ResourceNotFoundException", "Identity not found.");
      // With the serial at 7 this gives key ASIALOOPBACK8 and session "session-8". The secret ends
      // in a slash and a plus, characters that a client must pass into its signing key unchanged.
      auto key = "ASIALOOPBACK" + std::to_string(++serial);
      Credentials issued{"secret-" + std::to_string(serial) + "/Key+", "session-" + std::to_string(serial)};
      credentials[key] = issued;
      lastAccessKey = key;
      // The half second makes the JSON number fractional: at time 1000 with a lifetime of 3600 it
      // is 4600.5, so clients must accept more than whole seconds.
      double expiration = static_cast<double>(unixNow() + credentialLifetime.count()) + 0.5;
      return ok({{"IdentityId", "us-east-1:identity-1"},
                 {"Credentials",
                  {{"AccessKeyId", key}, {"SecretKey", issued.secret}, {"SessionToken", issued.session}, {"Expiration", expiration}}}});
    }
    return cognitoError(400, "UnknownOperationException", "");
  }

  // Checks the request's Signature Version 4, computed here independently of the client.
  std::string signatureProblem(const httplib::Request& request) {
    // The checks run in order and the first failure is returned as text. An empty result means the
    // signature holds, and the handler relies on that.
    std::string authorization = request.get_header_value("Authorization");
    const std::string prefix = "AWS4-HMAC-SHA256 Credential=";
    if (!authorization.starts_with(prefix)) return "no SigV4 Authorization header";
    auto fields = authorization.substr(prefix.size());
    auto credentialEnd = fields.find(", SignedHeaders=");
    auto signedEnd = fields.find(", Signature=");
    if (credentialEnd == std::string::npos || signedEnd == std::string::npos) return "malformed Authorization header";
    auto credential = fields.substr(0, credentialEnd);
    // 16 and 12 are the lengths of ", SignedHeaders=" and ", Signature=". For "k/scope,
    // SignedHeaders=host;x-amz-date, Signature=ab" the markers start at 7 and 38, so the list
    // starts at 23 and is 38 - 7 - 16 = 15 characters long.
    auto signedHeaders = fields.substr(credentialEnd + 16, signedEnd - credentialEnd - 16);
    auto signature = fields.substr(signedEnd + 12);
    auto slash = credential.find('/');
    auto accessKey = credential.substr(0, slash);
    auto scope = credential.substr(slash + 1);
    auto found = credentials.find(accessKey);
    if (found == credentials.end()) return "unknown access key";
    if (request.get_header_value("X-Amz-Security-Token") != found->second.session) return "wrong session token";
    std::string amzDate = request.get_header_value("X-Amz-Date");
    // The basic form YYYYMMDDTHHMMSSZ has 16 characters, and its first eight are the date used in
    // the scope and in the signing key.
    if (amzDate.size() != 16) return "bad X-Amz-Date";
    std::string dateStamp = amzDate.substr(0, 8);
    if (scope != dateStamp + "/us-east-1/lambda/aws4_request") return "wrong credential scope " + scope;
    // Hashed from the body as received, and used again in the canonical request, so a changed body
    // fails here before the signature is compared.
    auto payloadHash = sha256Hex(request.body);
    if (request.get_header_value("X-Amz-Content-Sha256") != payloadHash) return "payload hash does not match the body";
    for (const char* required : {"host", "x-amz-date", "x-amz-content-sha256", "x-amz-security-token"}) {
      // Semicolons around both the list and the name make the search match whole names: "host" is
      // not found inside "x-host".
      if ((";" + signedHeaders + ";").find(std::string(";") + required + ";") == std::string::npos)
        return std::string("unsigned header ") + required;
    }
    // Canonical URI: each decoded segment encoded, empty segments kept.
    std::string uri;
    std::string path = request.path.empty() ? "/" : request.path;
    std::size_t start = 0;
    // Splits at slashes and encodes only what lies between them. "/a b/c" yields an empty segment,
    // "a b" and "c", and comes out as "/a%20b/c".
    while (true) {
      auto next = path.find('/', start);
      uri += awsEncode(path.substr(start, next == std::string::npos ? std::string::npos : next - start));
      if (next == std::string::npos) break;
      uri += "/";
      start = next + 1;
    }
    std::vector<std::pair<std::string, std::string>> query(request.params.begin(), request.params.end());
    // Sorted by name as the canonical form requires; being stable, the sort leaves repeated names
    // in the order request.params gave them.
    std::stable_sort(query.begin(), query.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string canonicalQuery;
    for (const auto& [name, value] : query) {
      if (!canonicalQuery.empty()) canonicalQuery += "&";
      canonicalQuery += awsEncode(name) + "=" + awsEncode(value);
    }
    std::string canonicalHeaders;
    std::stringstream names(signedHeaders);
    // The headers are taken in the order the client listed them, since the same list is part of
    // the signed text.
    for (std::string name; std::getline(names, name, ';');) {
      if (!request.has_header(name.c_str())) return "signed header " + name + " is missing";
      canonicalHeaders += name + ":" + trim(request.get_header_value(name.c_str())) + "\n";
    }
    // Each canonical header already ends in a newline, so the extra one here makes the blank line
    // that must stand before the list of signed headers.
    std::string canonical = request.method + "\n" + uri + "\n" + canonicalQuery + "\n" + canonicalHeaders + "\n" +
                            signedHeaders + "\n" + payloadHash;
    std::string toSign = "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scope + "\n" + sha256Hex(canonical);
    // Read from the inside out: the secret keys the date, and each result keys the next step
    // through region, service and the closing word. The order and the fixed names must agree with
    // the scope checked above.
    auto key = hmac(hmac(hmac(hmac("AWS4" + found->second.secret, dateStamp), "us-east-1"), "lambda"), "aws4_request");
    auto expected = hmac(key, toSign);
    if (hex(reinterpret_cast<const unsigned char*>(expected.data()), expected.size()) != signature)
      return "signature mismatch";
    return "";
  }

  std::optional<BackendResponse> website(const BackendRequest& request, const std::string& pack = "") {
    // Handled ahead of the bearer check, because a client asks for this token before it has an
    // account to sign in with.
    if (request.method == "GET" && request.path == "/api/signup-token") {
      if (!signupToken) return BackendResponse{403, R"({"error":"region"})", "application/json", {}, {}};
      return BackendResponse{200, json{{"token", *signupToken}}.dump(), "application/json", {}, {}};
    }
    if (request.path.starts_with("/api/")) {
      auto authorization = request.header("authorization");
      // Seven is the length of "Bearer " with its space; the rest must be a recorded ID token.
      if (!authorization.starts_with("Bearer ") || !idTokenIsCurrent(authorization.substr(7)))
        return BackendResponse{401, R"({"message":"Unauthorized"})", "application/json", {}, {}};
      if (request.method == "GET" && request.path == "/api/inference/local-models") {
        auto manifest = localModelManifests.find(pack);
        if (manifest == localModelManifests.end())
          return BackendResponse{404, R"({"message":"Unknown pack"})", "application/json", {}, {}};
        return BackendResponse{200, manifest->second, "application/json", {}, {}};
      }
      // Other paths under /api/ succeed whatever the method and echo the path, so a test can see
      // where its call arrived.
      return BackendResponse{200, json{{"ok", true}, {"path", request.path}}.dump(), "application/json", {}, {}};
    }
    // No value tells the handler that nothing here fits, and it then answers 404.
    return std::nullopt;
  }
};

LoopbackBackend::LoopbackBackend() : LoopbackBackend(Options{}) {}

LoopbackBackend::LoopbackBackend(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  // Loaded before the server thread exists, so no lock is needed, and a broken accounts file stops
  // construction before a port is taken.
  impl_->load();
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    BackendRequest seen{request.method, request.path, request.body, {}, {}};
    for (const auto& [name, value] : request.headers) seen.headers.emplace(lower(name), value);
    seen.query.insert(request.params.begin(), request.params.end());
    auto target = seen.header("x-amz-target");
    // A POST with a target is named after it, such as "POST
    // AWSCognitoIdentityProviderService.SignUp"; other requests use method and path. The query is
    // not part of the name, so "GET /a?x=1" is logged under "GET /a".
    std::string route = request.method == "POST" && !target.empty() ? "POST " + target : request.method + " " + request.path;
    std::optional<BackendResponse> answer;
    std::function<BackendResponse(const BackendRequest&)> custom;
    {
      std::lock_guard lock(impl_->mutex);
      // Logged before an answer is chosen, so refused and unknown requests count too.
      impl_->log[route].push_back(seen);
      // A queued answer is used once, in order, and comes before a fixed one, so a test can play a
      // single failure and then fall back to the usual answer.
      if (auto& queue = impl_->queued[route]; !queue.empty()) {
        answer = queue.front();
        queue.pop_front();
      } else if (auto fixed = impl_->fixed.find(route); fixed != impl_->fixed.end()) {
        answer = fixed->second;
      } else if (auto found = impl_->routes.find(route); found != impl_->routes.end()) {
        // The handler is only copied here and runs after the lock is released, so it may call
        // public methods such as isCurrentIdToken() without a deadlock.
        custom = found->second;
      } else {
        // A route ending in "*" takes every path it begins; the longest such route wins.
        std::size_t longest = 0;
        for (const auto& [key, handler] : impl_->routes) {
          if (!key.ends_with('*')) continue;
          std::string_view stem(key.data(), key.size() - 1);
          // For "GET /a/b/c", the stems "GET /a/" (7) and "GET /a/b/" (9) both fit and the longer
          // wins. The comparison accepts equality so that a bare "*", whose stem is empty, can
          // match while longest is still 0.
          if (route.starts_with(stem) && stem.size() >= longest) {
            longest = stem.size();
            custom = handler;
          }
        }
      }
    }
    if (!answer && custom) answer = custom(seen);
    std::function<BackendResponse(const BackendRequest&)> function;
    // Reached only when no queued, fixed or added answer applied; those skip the signature check
    // and leave lastSignatureProblem as it was.
    if (!answer && request.method == "POST" && request.path == "/function") {
      std::lock_guard lock(impl_->mutex);
      impl_->lastSignatureProblem = impl_->signatureProblem(request);
      if (!impl_->lastSignatureProblem.empty()) {
        answer = BackendResponse{403, json{{"message", impl_->lastSignatureProblem}}.dump(), "application/json", {}, {}};
      } else if (impl_->functionHandler) {
        // Copied out under the lock and called below without it, for the same reason as an added
        // route.
        function = impl_->functionHandler;
      } else {
        answer = BackendResponse{200, R"({"success":true})", "application/json", {}, {}};
      }
    }
    if (!answer && function) answer = function(seen);
    if (!answer) {
      std::lock_guard lock(impl_->mutex);
      // An empty body is read as an empty object, so operations see missing fields instead of a
      // parse error. Bad JSON is discarded and, for a request with a target, ends in
      // SerializationException.
      auto body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
      if (target.starts_with("AWSCognitoIdentityProviderService.") && !body.is_discarded()) {
        // 34 is the length of "AWSCognitoIdentityProviderService." with its dot, which leaves the
        // bare operation name; 26 below does the same for the shorter prefix.
        answer = impl_->userPool(target.substr(34), body);
      } else if (target.starts_with("AWSCognitoIdentityService.") && !body.is_discarded()) {
        answer = impl_->identityPool(target.substr(26), body);
      } else if (!target.empty()) {
        answer = cognitoError(400, "SerializationException", "");
      } else {
        answer = impl_->website(seen, request.get_param_value("pack"));
      }
    }
    if (!answer) answer = BackendResponse{404, R"({"message":"Not Found"})", "application/json", {}, {}};
    // Waits with the mutex free, so a slow answer does not hold up other requests or the test's
    // own calls.
    if (answer->delay.count() > 0) std::this_thread::sleep_for(answer->delay);
    response.status = answer->status;
    for (const auto& [name, value] : answer->headers) response.set_header(name.c_str(), value.c_str());
    response.set_content(answer->body, answer->contentType.c_str());
  };
  // The pattern matches every path, which leaves the choice of route to the handler alone.
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.Put(".*", handler);
  impl_->server.Delete(".*", handler);
  // One request per connection, so an idle client does not keep a server thread waiting for more.
  impl_->server.set_keep_alive_max_count(1);
  // Address reuse only: with port reuse a second program on the same port would share its
  // traffic instead of being refused.
  impl_->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
  });
  // Binding happens before the thread starts, so the port is known, and a failure can be thrown,
  // while still in the constructor.
  if (impl_->options.port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  } else {
    impl_->port = impl_->server.bind_to_port("127.0.0.1", impl_->options.port) ? impl_->options.port : -1;
  }
  if (impl_->port <= 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port) +
                             " (in use by another program?)");
  }
  // The constructor returns only after the server reports that it is running, so a test can
  // connect at once and a prompt stop() takes effect.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackBackend::~LoopbackBackend() {
  // Stop and join come before impl_ is destroyed, because the thread uses the server inside it and
  // a std::thread destroyed while joinable ends the program.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string LoopbackBackend::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

int LoopbackBackend::count(const std::string& route) const {
  std::lock_guard lock(impl_->mutex);
  // Uses find so that asking about a route never requested does not add it to the log.
  auto found = impl_->log.find(route);
  return found == impl_->log.end() ? 0 : static_cast<int>(found->second.size());
}

std::vector<BackendRequest> LoopbackBackend::requests(const std::string& route) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->log.find(route);
  // Returns a copy, which stays valid while the server goes on logging.
  return found == impl_->log.end() ? std::vector<BackendRequest>{} : found->second;
}

void LoopbackBackend::enqueue(const std::string& route, BackendResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued[route].push_back(std::move(response));
}
void LoopbackBackend::setResponse(const std::string& route, BackendResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->fixed[route] = std::move(response);
}
void LoopbackBackend::clearResponse(const std::string& route) {
  std::lock_guard lock(impl_->mutex);
  // Removes only the fixed answer; queued answers and an added route for the same name stay in
  // force.
  impl_->fixed.erase(route);
}
// A second call with the same route replaces the handler. It is called on a server thread with the
// mutex free, so it must guard its own state if requests can overlap.
void LoopbackBackend::addRoute(const std::string& route, std::function<BackendResponse(const BackendRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[route] = std::move(handler);
}

void LoopbackBackend::addUser(const std::string& email, const std::string& password, bool confirmed) {
  std::lock_guard lock(impl_->mutex);
  // An existing address is overwritten with a new subject, password and salt. No code is issued
  // here.
  impl_->users[email] = Impl::makeUser(password, "sub-" + std::to_string(++impl_->serial), confirmed);
  impl_->save();
}
bool LoopbackBackend::hasUser(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->users.contains(email);
}
std::string LoopbackBackend::subjectOf(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  // Throws std::out_of_range for an unknown address; hasUser() tells beforehand.
  return impl_->users.at(email).subject;
}
void LoopbackBackend::setLocalModelsManifest(const std::string& pack, std::string manifestJson) {
  std::lock_guard lock(impl_->mutex);
  impl_->localModelManifests[pack] = std::move(manifestJson);
}
void LoopbackBackend::setSignupToken(std::optional<std::string> token) {
  std::lock_guard lock(impl_->mutex);
  impl_->signupToken = std::move(token);
}
void LoopbackBackend::setTokenLifetime(std::chrono::seconds lifetime) {
  std::lock_guard lock(impl_->mutex);
  // Applies to tokens issued from now on. A negative lifetime gives tokens whose expiry has
  // already passed, for testing how a client refreshes.
  impl_->tokenLifetime = lifetime;
}
std::string LoopbackBackend::makeToken(const std::string& subject, std::int64_t expiresAt, const std::string& use) const {
  std::lock_guard lock(impl_->mutex);
  // Advances the shared serial although the method is const, because constness does not reach
  // through the impl_ pointer.
  auto token = impl_->token(subject, expiresAt, use);
  // Only an "id" token is recorded as issued; a token made for another use is refused as a bearer
  // token.
  if (use == "id") impl_->idTokens.insert(token);
  return token;
}
PresignedStorage& LoopbackBackend::enableSync(const std::filesystem::path& dataFolder, const std::string& apiBase) {
  // The store is made first because the routes are built on it. The returned reference is good
  // until the backend is destroyed or this is called again.
  impl_->syncStorage = std::make_unique<PresignedStorage>(dataFolder);
  impl_->syncRoutes = std::make_unique<SyncRoutes>(*this, *impl_->syncStorage, apiBase);
  return *impl_->syncStorage;
}
bool LoopbackBackend::isCurrentIdToken(const std::string& idToken) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->idTokenIsCurrent(idToken);
}
void LoopbackBackend::revokeRefreshTokens() {
  std::lock_guard lock(impl_->mutex);
  // ID tokens already issued remain accepted; only the next refresh fails, with "Invalid Refresh
  // Token".
  impl_->refreshTokens.clear();
}
void LoopbackBackend::setCredentialLifetime(std::chrono::seconds lifetime) {
  std::lock_guard lock(impl_->mutex);
  impl_->credentialLifetime = lifetime;
}
std::string LoopbackBackend::lastAccessKeyId() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->lastAccessKey;
}
std::string LoopbackBackend::lastSignatureProblem() const {
  std::lock_guard lock(impl_->mutex);
  // Empty before the first checked call and again after a correctly signed one, since each check
  // overwrites it.
  return impl_->lastSignatureProblem;
}
void LoopbackBackend::setFunctionHandler(std::function<BackendResponse(const BackendRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  // An empty handler brings back the default success answer.
  impl_->functionHandler = std::move(handler);
}
void LoopbackBackend::setBootstrapDocument(const std::string& environment, BackendResponse response) {
  // setResponse() takes the mutex itself, so none is taken here. For "test" the route is "GET
  // /.well-known/quarnel-config-test.json".
  setResponse("GET /.well-known/quarnel-config-" + environment + ".json", std::move(response));
}
void LoopbackBackend::setRuntimeConfig(BackendResponse response) { setResponse("GET /runtime-config.json", std::move(response)); }

}  // namespace quarnel::testing
