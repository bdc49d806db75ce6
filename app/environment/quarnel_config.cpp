/*
 * Turns a small JSON bootstrap document into the process-wide backend settings and keeps a copy of
 * it on disk. At launch a document is read from the cache or, failing that, from the application's
 * resources, then decoded, checked and copied into one mutex-guarded state that the static getters
 * read. A later refresh downloads a newer document, rewrites the cache, and touches the running
 * settings only while they still hold placeholders. Application resources and the handler for
 * fatal launch failures live in the same state. The mutex is not recursive, so code holding it
 * must use the state's members directly and not the getters.
 */
#include "app/environment/quarnel_config.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/environment/authentication_error.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "core/json_fields.hpp"

#ifndef QUARNEL_APP_VERSION
#define QUARNEL_APP_VERSION "0.0.0"
#endif
#ifndef QUARNEL_APP_BUILD
#define QUARNEL_APP_BUILD "0"
#endif
#ifndef QUARNEL_ENVIRONMENT_RESOURCES_DIR
#define QUARNEL_ENVIRONMENT_RESOURCES_DIR ""
#endif

namespace quarnel::environment {
namespace fs = std::filesystem;
using nlohmann::json;

// ---- errors ----

BootstrapConfigError BootstrapConfigError::unknownSchema(const std::string& schema) {
  // The offending schema is kept on its own as the detail, so a caller can read it without parsing
  // the sentence.
  return {Kind::unknownSchema, schema,
          "Unrecognized bootstrap schema '" + schema + "'. App may be too old; check for an update."};
}
BootstrapConfigError BootstrapConfigError::envMismatch(QuarnelEnvironment expected, const std::string& got) {
  return {Kind::envMismatch, got,
          "Bootstrap env mismatch: expected '" + std::string(rawValue(expected)) + "', got '" + got + "'. " +
              "Server published the wrong file for this client?"};
}
BootstrapConfigError BootstrapConfigError::malformedURL(const std::string& field) {
  return {Kind::malformedURL, field, "Bootstrap field '" + field + "' is not a valid URL."};
}

// ---- endpoints and bundle ----

std::string ServiceEndpoints::websiteOrigin(QuarnelEnvironment environment) const {
  // There is no default label, so a compiler that checks switches can report a newly added
  // environment. A value outside the enumeration falls through to the production site.
  switch (environment) {
    case QuarnelEnvironment::prod: return productionWebsite;
    case QuarnelEnvironment::dev: return devWebsite;
    case QuarnelEnvironment::qa: return qaWebsite;
  }
  return productionWebsite;
}

std::optional<std::string> ApplicationBundle::info(std::string_view key) const {
  // The map uses the default string comparison, which cannot search by string_view, hence the
  // temporary string. An absent key gives nullopt, which differs from a key stored with empty
  // text.
  auto found = infoDictionary.find(std::string(key));
  if (found == infoDictionary.end()) return std::nullopt;
  return found->second;
}

std::optional<fs::path> ApplicationBundle::resource(std::string_view name, std::string_view extension) const {
  // Without this test an empty directory would make the path relative, and the lookup would depend
  // on the folder the program was started from.
  if (resourcesDirectory.empty()) return std::nullopt;
  auto path = resourcesDirectory / (std::string(name) + "." + std::string(extension));
  std::error_code error;
  // The error_code overload makes a missing or unreachable file a plain "not found" instead of an
  // exception. A directory of that name does not count either.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return path;
}

fs::path bundleResourcesDirectory() {
  // The variable wins without a check that the folder exists; set but empty, it counts as unset.
  if (const char* resources = std::getenv("QUARNEL_RESOURCES_DIR"); resources && *resources) return resources;
  // Installed, the program is "<prefix>/bin/quarnel" (an update's "versions/<version>/bin/quarnel"
  // alike) and its resources are "<prefix>/share/quarnel"; a build runs from the build tree and
  // reads the resources of the source tree.
  std::error_code error;
  // The link names the running executable itself, so the result does not depend on the working
  // directory or on PATH. For /opt/q/bin/quarnel the two parent_path steps give /opt/q, to which
  // the install folder is appended. If the link cannot be read or the folder is not there, the
  // build's own directory is used.
  if (auto program = fs::read_symlink("/proc/self/exe", error); !error) {
    auto installed = program.parent_path().parent_path() / QUARNEL_INSTALL_RESOURCES_DIR;
    if (fs::is_directory(installed, error)) return installed;
  }
  return QUARNEL_ENVIRONMENT_RESOURCES_DIR;
}

ApplicationBundle ApplicationBundle::fromBuild() {
  ApplicationBundle bundle;
  bundle.resourcesDirectory = bundleResourcesDirectory();
  bundle.infoDictionary["CFBundleShortVersionString"] = QUARNEL_APP_VERSION;
  bundle.infoDictionary["CFBundleVersion"] = QUARNEL_APP_BUILD;
  // When the variable is unset the key stays absent, so info("MIXPANEL_TOKEN") answers nullopt.
  if (const char* token = std::getenv("QUARNEL_MIXPANEL_TOKEN")) bundle.infoDictionary["MIXPANEL_TOKEN"] = token;
  return bundle;
}

namespace {

// Everything the process shares, under one mutex. The initial values are the unconfigured state:
// identifiers equal the placeholder, while the URLs carry it inside their host name, which is why
// firstUnsetField compares the former and searches the latter. runtimeConfigUrl has no placeholder
// and starts empty.
struct ConfigState {
  std::mutex mutex;
  std::string userPoolId{QuarnelConfig::placeholder};
  std::string userPoolClientId{QuarnelConfig::placeholder};
  std::string identityPoolId{QuarnelConfig::placeholder};
  std::string httpApiBaseURL = "https://UPDATE_AFTER_DEPLOY.execute-api.us-east-1.amazonaws.com";
  std::string inferenceFunctionUrl = "https://UPDATE_AFTER_DEPLOY.lambda-url.us-east-1.on.aws/";
  std::string segmentationFunctionUrl = "https://UPDATE_AFTER_DEPLOY.lambda-url.us-east-1.on.aws/";
  std::optional<std::string> runtimeConfigUrl;
  std::optional<ApplicationBundle> bundle;
  BootstrapConfigClient::FatalHandler fatal;
};

// Built on first use, which the language makes thread-safe, so it also works when called during
// the initialisation of other statics.
ConfigState& state() {
  static ConfigState instance;
  return instance;
}

// Copies one setting under the lock; returning a reference would let the caller read it after the
// lock is gone. Two calls are two separate locks, so a configure() may fall between them and the
// values may then come from different documents.
template <typename T>
T read(T ConfigState::*member) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.*member;
}

// Ends the launch. A handler that throws leaves through here as an exception; one that returns
// anyway falls through to the log and abort, which keeps the noreturn promise that callers build
// on.
[[noreturn]] void fatal(const std::string& message) {
  BootstrapConfigClient::FatalHandler handler;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The handler is copied out and called after the lock is released, so it may itself read or
    // reset the configuration without deadlocking.
    handler = s.fatal;
  }
  if (handler) handler(message);
  base::logMessage(base::LogLevel::error, base::LogTag::Auth, std::string(kErrorSign) + message);
  // Whoever started the program sees why it stopped, log folder or not.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

void diagnostic(std::string_view sign, const std::string& message) {
  // Both the warning and the error sign log at warn level, because these are conditions the
  // process survives; only fatal() logs at error level. The sign itself stays in the text.
  auto level = sign == kWarningSign || sign == kErrorSign ? base::LogLevel::warn : base::LogLevel::info;
  base::logMessage(level, base::LogTag::Auth, std::string(sign) + message);
}

// The bootstrap document's error texts over core's readers, naming the key by its whole path.
struct BootstrapWording {
  static std::string kindMismatch(const std::string& path, std::string_view kind) {
    // Any kind other than "String" is worded as an object, which covers the two kinds the document
    // uses. A wrongly typed aws.region, for instance, reads "type mismatch for 'aws.region':
    // expected a string".
    return "type mismatch for '" + path + "': expected " + (kind == "String" ? "a string" : "an object");
  }
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
  static std::string missingKey(const std::string& keyPath, std::string_view /*key*/) {
    return "key '" + keyPath + "' not found";
  }
  static constexpr std::string_view integerKind = "Int";
  static constexpr bool recordsMustBeObjects = true;
  static constexpr bool nullIsKindMismatch = true;
};

// The path is that of the enclosing object, empty at the top level, and serves only the error
// text.
std::string requiredString(const json& object, const char* key, const std::string& path) {
  return core::wire::get<std::string, BootstrapWording>(object, key, path);
}
// Only for members of the top level: the key doubles as the whole path. The result refers into the
// given document, which must outlive it.
const json& requiredObject(const json& object, const char* key) {
  return core::wire::requireObject<BootstrapWording>(core::wire::requiredMember<BootstrapWording>(object, key, ""), key);
}

// Reads just the keys named here and throws on the first one that is missing or of the wrong type.
// The meaning of the values, such as schema, environment and URLs, is checked later by the
// callers.
BootstrapConfig decodeBootstrap(std::string_view bytes) {
  auto document = base::parseJson(bytes);
  if (!document.is_object()) throw Error("the document is not a JSON object");
  BootstrapConfig config;
  config.schema = requiredString(document, "schema", "");
  config.env = requiredString(document, "env", "");
  const auto& aws = requiredObject(document, "aws");
  // The braces fill the struct by position, so the order must match the declaration of AWS. All
  // members are strings, and a swapped pair would compile and put an identifier in the wrong
  // setting. The endpoints below follow the same rule.
  config.aws = {requiredString(aws, "region", "aws"), requiredString(aws, "userPoolId", "aws"),
                requiredString(aws, "userPoolClientId", "aws"), requiredString(aws, "webUserPoolClientId", "aws"),
                requiredString(aws, "identityPoolId", "aws")};
  const auto& endpoints = requiredObject(document, "endpoints");
  config.endpoints = {requiredString(endpoints, "httpApiBaseUrl", "endpoints"),
                      requiredString(endpoints, "inferenceFunctionUrl", "endpoints"),
                      requiredString(endpoints, "segmentationFunctionUrl", "endpoints"),
                      requiredString(endpoints, "runtimeConfigUrl", "endpoints")};
  config.meta.generatedAt = requiredString(requiredObject(document, "meta"), "generatedAt", "meta");
  return config;
}

// The counterpart of decodeBootstrap, used for the cache file. Every key that decodeBootstrap
// requires has to be written here, otherwise the next launch would refuse its own cache and fall
// back to the bundled copy. A new field therefore belongs in both functions.
json encodeBootstrap(const BootstrapConfig& config) {
  return json{{"schema", config.schema},
              {"env", config.env},
              {"aws",
               {{"region", config.aws.region},
                {"userPoolId", config.aws.userPoolId},
                {"userPoolClientId", config.aws.userPoolClientId},
                {"webUserPoolClientId", config.aws.webUserPoolClientId},
                {"identityPoolId", config.aws.identityPoolId}}},
              {"endpoints",
               {{"httpApiBaseUrl", config.endpoints.httpApiBaseUrl},
                {"inferenceFunctionUrl", config.endpoints.inferenceFunctionUrl},
                {"segmentationFunctionUrl", config.endpoints.segmentationFunctionUrl},
                {"runtimeConfigUrl", config.endpoints.runtimeConfigUrl}}},
              {"meta", {{"generatedAt", config.meta.generatedAt}}}};
}

bool isLoopbackHost(std::string host) {
  // An IPv6 host may arrive in URL brackets: "[::1]" becomes "::1" before the comparison.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  // 127.x.y.z, every part a decimal number below 256.
  int parts = 0;
  std::size_t start = 0;
  // The comparison is <= so that a trailing dot is still examined: in "127.0.0.1." the last start
  // equals the size, the piece is empty and the host is refused. An empty host fails the same way
  // on the first pass.
  while (start <= host.size()) {
    auto dot = host.find('.', start);
    auto piece = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // At most three characters, all digits, is also what guarantees that std::stoi below neither
    // throws nor overflows.
    if (piece.empty() || piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoi(piece) > 255 || (parts == 0 && piece != "127")) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // Short forms are refused: "127.1" ends with two parts. So are longer ones such as "127.0.0.1.5"
  // with five.
  return parts == 4;
}

// The first endpoint field that does not parse as an absolute URL, or that names plain http
// to anywhere but this machine, in the order applied.
std::optional<std::string> firstMalformedEndpoint(const BootstrapConfig& config) {
  // The array order decides which field is reported when several are bad. The names are the full
  // paths that end up in the malformedURL message.
  const std::pair<const char*, const std::string*> fields[] = {
      {"endpoints.httpApiBaseUrl", &config.endpoints.httpApiBaseUrl},
      {"endpoints.inferenceFunctionUrl", &config.endpoints.inferenceFunctionUrl},
      {"endpoints.segmentationFunctionUrl", &config.endpoints.segmentationFunctionUrl},
      {"endpoints.runtimeConfigUrl", &config.endpoints.runtimeConfigUrl}};
  for (const auto& [name, value] : fields) {
    auto parts = parseUrl(*value);
    if (!parts || (parts->scheme == "http" && !isLoopbackHost(parts->host))) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace

bool isAllowedServiceAddress(std::string_view url) {
  auto parts = parseUrl(url);
  if (!parts || parts->host.empty()) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && isLoopbackHost(parts->host);
}

ServiceEndpoints ServiceEndpoints::fromEnvironment() {
  ServiceEndpoints endpoints;
  // The pointers refer to the local endpoints object, so a setting is replaced in place. The
  // development and QA websites have no variable and keep their defaults.
  const std::pair<const char*, std::string*> settings[] = {
      {"QUARNEL_USER_POOL_ENDPOINT", &endpoints.cognitoUserPoolEndpoint},
      {"QUARNEL_IDENTITY_POOL_ENDPOINT", &endpoints.cognitoIdentityEndpoint},
      {"QUARNEL_BOOTSTRAP_ORIGIN", &endpoints.productionWebsite},
      {"QUARNEL_ANALYTICS_ENDPOINT", &endpoints.analyticsEndpoint}};
  for (const auto& [variable, field] : settings) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    // A refused value stops with an error instead of falling back to the default, so a mistyped
    // redirect cannot quietly send requests to the published service.
    if (!isAllowedServiceAddress(value)) {
      throw Error(std::string(variable) + " is \"" + value +
                  "\", which is not an address Quarnel may use: give an https address, or plain http to a loopback "
                  "address (127.0.0.1, ::1, localhost). Unset it to use the published service.");
    }
    *field = value;
  }
  return endpoints;
}

// Creates the bundle on the first call and hands out a copy. fromBuild runs with the lock held, so
// it must not call anything that takes the state's mutex.
ApplicationBundle ApplicationBundle::main() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.bundle) s.bundle = fromBuild();
  return *s.bundle;
}

void ApplicationBundle::setMain(ApplicationBundle bundle) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.bundle = std::move(bundle);
}

// ---- QuarnelConfig ----

std::string QuarnelConfig::userPoolId() { return read(&ConfigState::userPoolId); }
std::string QuarnelConfig::userPoolClientId() { return read(&ConfigState::userPoolClientId); }
std::string QuarnelConfig::identityPoolId() { return read(&ConfigState::identityPoolId); }
std::string QuarnelConfig::httpApiBaseURL() { return read(&ConfigState::httpApiBaseURL); }
std::string QuarnelConfig::inferenceFunctionUrl() { return read(&ConfigState::inferenceFunctionUrl); }
std::string QuarnelConfig::segmentationFunctionUrl() { return read(&ConfigState::segmentationFunctionUrl); }
std::optional<std::string> QuarnelConfig::runtimeConfigUrl() { return read(&ConfigState::runtimeConfigUrl); }

// Before a document is applied the name ends in the placeholder; callers that need a real one have
// to check the configuration first.
std::string QuarnelConfig::userPoolProviderName() {
  // The provider name identifies the pool to the identity service; it is the published host
  // of us-east-1 even when the endpoints themselves are redirected (as tests do).
  return "cognito-idp.us-east-1.amazonaws.com/" + userPoolId();
}

// Assigned member by member because the mutex makes ConfigState non-assignable. The bundle and the
// fatal handler are deliberately outside the list and survive the reset. A new setting needs a
// line here too.
void QuarnelConfig::resetToPlaceholders() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  ConfigState fresh;
  s.userPoolId = fresh.userPoolId;
  s.userPoolClientId = fresh.userPoolClientId;
  s.identityPoolId = fresh.identityPoolId;
  s.httpApiBaseURL = fresh.httpApiBaseURL;
  s.inferenceFunctionUrl = fresh.inferenceFunctionUrl;
  s.segmentationFunctionUrl = fresh.segmentationFunctionUrl;
  s.runtimeConfigUrl.reset();
}

// "1.2.45" gives "45". "1.2." gives "2", since empty pieces never replace the last good one, and
// "..." has no good piece and comes back whole.
std::string QuarnelConfig::buildFromBundleVersion(std::string_view bundleVersion) {
  std::string_view last;
  std::string_view rest = bundleVersion;
  while (!rest.empty()) {
    auto dot = rest.find('.');
    auto piece = rest.substr(0, dot);
    if (!piece.empty()) last = piece;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return last.empty() ? std::string(bundleVersion) : std::string(last);
}

std::string QuarnelConfig::appVersion() {
  // Evaluated once and then fixed for the process, so a bundle installed with setMain after the
  // first call no longer changes the answer. The same holds for appBuild.
  static const std::string version = ApplicationBundle::main().info("CFBundleShortVersionString").value_or("0.0.0");
  return version;
}

std::string QuarnelConfig::appBuild() {
  static const std::string build = buildFromBundleVersion(ApplicationBundle::main().info("CFBundleVersion").value_or("0"));
  return build;
}

// Validation comes before the first assignment, so a refused document leaves the old settings
// intact. One lock covers all assignments, so firstUnsetField never sees a half-applied document.
// The document's schema, env, region and web client identifier are not stored.
void QuarnelConfig::configure(const BootstrapConfig& config) {
  if (auto field = firstMalformedEndpoint(config)) throw BootstrapConfigError::malformedURL(*field);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.userPoolId = config.aws.userPoolId;
  s.userPoolClientId = config.aws.userPoolClientId;
  s.httpApiBaseURL = config.endpoints.httpApiBaseUrl;
  s.identityPoolId = config.aws.identityPoolId;
  s.inferenceFunctionUrl = config.endpoints.inferenceFunctionUrl;
  s.segmentationFunctionUrl = config.endpoints.segmentationFunctionUrl;
  s.runtimeConfigUrl = config.endpoints.runtimeConfigUrl;
}

// Reads the members directly because the getters would lock the same mutex again. runtimeConfigUrl
// is not examined, so its absence does not make the process count as unconfigured.
std::optional<std::string> QuarnelConfig::firstUnsetField() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.userPoolId == placeholder) return "userPoolId";
  if (s.userPoolClientId == placeholder) return "userPoolClientId";
  if (s.identityPoolId == placeholder) return "identityPoolId";
  if (s.httpApiBaseURL.find(placeholder) != std::string::npos) return "httpApiBaseURL";
  if (s.inferenceFunctionUrl.find(placeholder) != std::string::npos) return "inferenceFunctionUrl";
  if (s.segmentationFunctionUrl.find(placeholder) != std::string::npos) return "segmentationFunctionUrl";
  return std::nullopt;
}

void QuarnelConfig::requireConfigured() {
  if (firstUnsetField()) throw QuarnelAuthenticationError::of(QuarnelAuthenticationError::Kind::bootstrapNotConfigured);
}

// ---- BootstrapConfigClient ----

fs::path BootstrapConfigClient::cacheURL(QuarnelEnvironment environment) {
  // One file per environment, so switching environments never overwrites another one's cached
  // document.
  return applicationSupportRoot() / "Bootstrap" / (std::string(rawValue(environment)) + ".json");
}

std::optional<fs::path> BootstrapConfigClient::bundledURL(QuarnelEnvironment environment) {
  return ApplicationBundle::main().resource("bootstrap-" + std::string(rawValue(environment)), "json");
}

std::string BootstrapConfigClient::remoteURL(QuarnelEnvironment environment, const ServiceEndpoints& endpoints) {
  auto origin = endpoints.productionWebsite;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  auto url = origin + "/.well-known/quarnel-config-" + std::string(rawValue(environment)) + ".json";
  // An origin that gives no parseable address yields the placeholder URL, so the caller still gets
  // a string.
  if (!parseUrl(url)) return std::string(QuarnelConfig::placeholderURL);
  return url;
}

void BootstrapConfigClient::setFatalHandler(FatalHandler handler) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.fatal = std::move(handler);
}

void BootstrapConfigClient::requireBundledProdFallback() {
  // Checks only that the file exists; its content is judged when it is loaded.
  if (bundledURL(QuarnelEnvironment::prod)) return;
  fatal("The application bundle holds no bootstrap-prod.json. Build is broken.");
}

// Refused content is logged and answered with nullopt, not thrown. Endpoint URLs are not examined
// here: a caller that wants to reject them early calls firstMalformedEndpoint as well, and
// configure() does so in any case.
std::optional<BootstrapConfig> BootstrapConfigClient::decodeAndValidate(std::string_view bytes,
                                                                        QuarnelEnvironment environment) {
  std::string raw(rawValue(environment));
  BootstrapConfig config;
  try {
    config = decodeBootstrap(bytes);
  } catch (const std::exception& error) {
    diagnostic(kWarningSign, "[Bootstrap] Decode failed for " + raw + ": " + error.what());
    return std::nullopt;
  }
  if (config.schema != BootstrapConfig::expectedSchema) {
    diagnostic(kWarningSign, "[Bootstrap] Unknown schema '" + config.schema + "' (expected '" +
                                 std::string(BootstrapConfig::expectedSchema) + "') for " + raw);
    return std::nullopt;
  }
  // Guards against a document published or stored under the wrong environment's name, which would
  // point this client at another backend.
  if (config.env != raw) {
    diagnostic(kWarningSign, "[Bootstrap] Env mismatch: file says '" + config.env + "', expected '" + raw + "'");
    return std::nullopt;
  }
  return config;
}

std::optional<BootstrapConfig> BootstrapConfigClient::loadAtLaunch(QuarnelEnvironment environment) {
  auto document = readAtLaunch(environment);
  if (!document) return std::nullopt;
  if (document->replacesCache) writeCache(document->config, environment);
  return std::move(document->config);
}

// An absent, unreadable, invalid or malformed cache each leads on to the bundled copy. Nothing is
// written here; replacesCache tells the caller to do it.
std::optional<BootstrapConfigClient::LaunchDocument> BootstrapConfigClient::readAtLaunch(
    QuarnelEnvironment environment) {
  auto cache = cacheURL(environment);
  std::error_code error;
  if (fs::exists(cache, error)) {
    if (auto bytes = base::readFile(cache)) {
      auto config = decodeAndValidate(*bytes, environment);
      // A cached document whose endpoints do not parse would stop every later launch in
      // configure(); the bundled copy replaces it instead.
      if (config && !firstMalformedEndpoint(*config)) return LaunchDocument{std::move(*config), false};
      if (config) {
        diagnostic(kWarningSign, "[Bootstrap] Cached config for " + std::string(rawValue(environment)) +
                                     " has a malformed endpoint; using the bundled copy");
      }
    }
  }
  auto bundled = bundledURL(environment);
  if (!bundled) return std::nullopt;
  auto bytes = base::readFile(*bundled);
  if (!bytes) return std::nullopt;
  // The bundled copy's endpoints are not checked at this point. A malformed one surfaces in
  // configure(), where the launch treats it as fatal, since there is no further source to fall
  // back on.
  auto config = decodeAndValidate(*bytes, environment);
  if (!config) return std::nullopt;
  return LaunchDocument{std::move(*config), true};
}

// Best effort: a full disk or a missing permission is logged and the launch or refresh goes on
// with the document in memory. The atomic write means a reader finds either the old file or the
// new one, not a partial one.
void BootstrapConfigClient::writeCache(const BootstrapConfig& config, QuarnelEnvironment environment) {
  auto file = cacheURL(environment);
  try {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // Turned into an exception so that a folder failure and a write failure share the one log
    // message below.
    if (error) throw base::FileError(error.message());
    base::writeFileAtomically(file, base::writeJson(encodeBootstrap(config), {.pretty = true, .escapeSlashes = true}));
  } catch (const std::exception& error) {
    diagnostic(kWarningSign,
               "[Bootstrap] Cache write failed for " + std::string(rawValue(environment)) + ": " + error.what());
  }
}

BootstrapConfig BootstrapConfigClient::fetch(QuarnelEnvironment environment, HttpTransport& transport,
                                             const ServiceEndpoints& endpoints) {
  std::string raw(rawValue(environment));
  HttpRequest request;
  request.url = remoteURL(environment, endpoints);
  request.method = "GET";
  request.timeout = std::chrono::duration<double>(10.0);
  // A locally cached answer would defeat the purpose of a refresh.
  request.reloadIgnoringLocalCache = true;
  auto response = transport.send(request);
  // Exactly 200 is required, because the body of any other status, even another successful one, is
  // not taken for a document.
  if (response.statusCode != 200) {
    throw UrlError(UrlErrorCode::badServerResponse,
                   "Bootstrap fetch HTTP " + std::to_string(response.statusCode) + " for " + raw);
  }
  auto config = decodeAndValidate(response.body, environment);
  // A document whose endpoints do not parse is refused here too, so it never reaches the cache.
  if (!config || firstMalformedEndpoint(*config)) {
    throw UrlError(UrlErrorCode::cannotDecodeContentData, "Bootstrap fetch returned undecodable JSON for " + raw);
  }
  return *config;
}

// Any failure before the write leaves the existing cache as it was. A failed write is swallowed by
// writeCache, so the fetched document can still be applied below.
void BootstrapConfigClient::refresh(QuarnelEnvironment environment, HttpTransport& transport,
                                    const ServiceEndpoints& endpoints) {
  std::string raw(rawValue(environment));
  try {
    auto config = fetch(environment, transport, endpoints);
    writeCache(config, environment);
    diagnostic(kInfoSign, "[Bootstrap] Refreshed " + raw + " config (generated " + config.meta.generatedAt + ")");
    // A process that started on the shipped placeholders could reach no backend until the next
    // launch; the fetched document serves it at once. A configured process keeps what it runs
    // on, and the cache serves the next launch.
    if (!QuarnelConfig::isConfigured() && environment == selectedEnvironment()) {
      QuarnelConfig::configure(config);
      diagnostic(kInfoSign, "[Bootstrap] Applied the refreshed " + raw + " config in place of the placeholders");
    }
  } catch (const std::exception& error) {
    diagnostic(kWarningSign, "[Bootstrap] Refresh failed for " + raw + ": " + error.what());
  }
}

BootstrapConfigClient::AppliedAtLaunch BootstrapConfigClient::loadAndApplyAtLaunch() {
  // Required whichever environment is selected, so a dev or qa launch also stops on a build
  // without the production copy.
  requireBundledProdFallback();
  AppliedAtLaunch applied;
  applied.environment = selectedEnvironment();
  std::string raw(rawValue(applied.environment));
  auto document = readAtLaunch(applied.environment);
  if (!document) {
    // Production cannot run without a document and stops here. The other environments carry on
    // with placeholders and configured = false, so that a later refresh can still supply the
    // settings.
    if (isProduction(applied.environment)) fatal("No bootstrap config for prod and no bundled fallback. Build is broken.");
    diagnostic(kErrorSign, "[Bootstrap] No config available for env=" + raw +
                               ". Connect to network and relaunch, or switch to prod.");
    return applied;
  }
  // Written before the caller can start its background refresh; done later, the bundled copy could
  // overwrite a newer downloaded one.
  if (document->replacesCache) writeCache(document->config, applied.environment);
  try {
    QuarnelConfig::configure(document->config);
  } catch (const std::exception& error) {
    // Reached in practice by a bundled document with a bad endpoint, as readAtLaunch already
    // passes over a cached one. Since fatal() does not return, configured is set to true only
    // after a successful configure().
    fatal("QuarnelConfig.configure(from:) failed for env=" + raw + ": " + error.what());
  }
  applied.configured = true;
  diagnostic(kInfoSign, "QuarnelAPI configured for env=" + raw + " (bootstrap generated " +
                            document->config.meta.generatedAt + ")");
  return applied;
}

}  // namespace quarnel::environment
