// The bootstrap document, which carries the backend's pool identifiers and endpoint URLs for
// one environment, and QuarnelConfig, the process-wide backend settings it is applied to.
// Until a document is applied every setting holds the placeholder "UPDATE_AFTER_DEPLOY" and
// backend calls that check it refuse to run.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment/environment.hpp"
#include "app/environment/http_transport.hpp"
#include "base/error.hpp"

namespace quarnel::environment {

struct BootstrapConfig {
  static constexpr std::string_view expectedSchema = "quarnel-bootstrap/v1";
  struct AWS {
    std::string region, userPoolId, userPoolClientId, webUserPoolClientId, identityPoolId;
    bool operator==(const AWS&) const = default;
  };
  struct Endpoints {
    std::string httpApiBaseUrl, inferenceFunctionUrl, segmentationFunctionUrl, runtimeConfigUrl;
    bool operator==(const Endpoints&) const = default;
  };
  struct Meta {
    std::string generatedAt;
    bool operator==(const Meta&) const = default;
  };
  std::string schema, env;
  AWS aws;
  Endpoints endpoints;
  Meta meta;
  bool operator==(const BootstrapConfig&) const = default;
};

class BootstrapConfigError : public Error {
 public:
  enum class Kind { unknownSchema, envMismatch, malformedURL };
  static BootstrapConfigError unknownSchema(const std::string& schema);
  static BootstrapConfigError envMismatch(QuarnelEnvironment expected, const std::string& got);
  static BootstrapConfigError malformedURL(const std::string& field);
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }  // the schema, the env found or the field

 private:
  BootstrapConfigError(Kind kind, std::string detail, const std::string& description)
      : Error(description), kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// Where the deployment's fixed services live. The defaults are the published endpoints; the
// composition root reads the launch's from the environment (a test points them at loopback)
// and hands them to the services that call them.
struct ServiceEndpoints {
  std::string cognitoUserPoolEndpoint = "https://cognito-idp.us-east-1.amazonaws.com/";
  std::string cognitoIdentityEndpoint = "https://cognito-identity.us-east-1.amazonaws.com/";
  // Website origins per environment; the production one also serves every remote bootstrap
  // document.
  std::string productionWebsite = "https://quarnel.app";
  std::string devWebsite = "https://dev.quarnel.app";
  std::string qaWebsite = "https://qa.quarnel.app";
  // Where product-analytics events are posted.
  std::string analyticsEndpoint = "https://api.mixpanel.com/track";

  std::string websiteOrigin(QuarnelEnvironment environment) const;

  // The settings of a launch: the published values above, each replaced by its environment
  // variable when that is set and not empty: QUARNEL_USER_POOL_ENDPOINT,
  // QUARNEL_IDENTITY_POOL_ENDPOINT, QUARNEL_BOOTSTRAP_ORIGIN (the website that serves the
  // bootstrap documents, the production website) and QUARNEL_ANALYTICS_ENDPOINT. Throws base::Error naming the variable for
  // a value that is not an address this program may talk to (see isAllowedServiceAddress).
  static ServiceEndpoints fromEnvironment();
};

// An absolute https address, or a plain http one whose host is a loopback address
// (127.0.0.0/8, ::1, localhost): plain http never leaves the machine.
bool isAllowedServiceAddress(std::string_view url);

// The folder of the application's resources: $QUARNEL_RESOURCES_DIR, else the installed
// program's "<prefix>/share/quarnel", else the build's own resources.
std::filesystem::path bundleResourcesDirectory();

// The application's information property list and its resources, in place of the bundle.
// The defaults come from the build; the analytics project token is a setting
// (QUARNEL_MIXPANEL_TOKEN in the environment), never a literal of the source.
struct ApplicationBundle {
  std::filesystem::path resourcesDirectory;
  std::map<std::string, std::string> infoDictionary;

  std::optional<std::string> info(std::string_view key) const;
  std::optional<std::filesystem::path> resource(std::string_view name, std::string_view extension) const;

  static ApplicationBundle fromBuild();
  // The process's bundle; tests may replace it.
  static ApplicationBundle main();
  static void setMain(ApplicationBundle bundle);
};

class QuarnelConfig {
 public:
  static constexpr std::string_view placeholder = "UPDATE_AFTER_DEPLOY";
  static constexpr std::string_view placeholderURL = "file:///UPDATE_AFTER_DEPLOY";
  static constexpr std::string_view region = "us-east-1";
  static constexpr std::string_view promptPackVersion = "1.0.0";
  static constexpr std::string_view promptPackAcceptsUpTo = "1.x";

  static std::string userPoolId();
  static std::string userPoolClientId();
  static std::string identityPoolId();
  static std::string httpApiBaseURL();
  static std::string inferenceFunctionUrl();
  static std::string segmentationFunctionUrl();
  static std::optional<std::string> runtimeConfigUrl();

  // The user pool's provider name for identity-pool logins.
  static std::string userPoolProviderName();

  static std::string appVersion();
  static std::string appBuild();
  // The build rule on its own: the last non-empty dot-separated part, else the whole text.
  static std::string buildFromBundleVersion(std::string_view bundleVersion);

  // Throws BootstrapConfigError::malformedURL for the first endpoint that does not parse;
  // nothing is assigned then.
  static void configure(const BootstrapConfig& config);
  static std::optional<std::string> firstUnsetField();
  static bool isConfigured() { return !firstUnsetField(); }
  // Throws QuarnelAuthenticationError(bootstrapNotConfigured) while a field is unset.
  static void requireConfigured();

  // Back to the unconfigured state of a fresh process (for tests).
  static void resetToPlaceholders();
};

// Loads, validates, caches and refreshes the bootstrap document.
struct BootstrapConfigClient {
  static std::filesystem::path cacheURL(QuarnelEnvironment environment);
  static std::optional<std::filesystem::path> bundledURL(QuarnelEnvironment environment);
  // Served by the endpoints' production website.
  static std::string remoteURL(QuarnelEnvironment environment, const ServiceEndpoints& endpoints);

  // Returns normally when the bundle holds the production copy, else stops the process.
  static void requireBundledProdFallback();
  static std::optional<BootstrapConfig> decodeAndValidate(std::string_view bytes, QuarnelEnvironment environment);
  // A valid cache wins; else the bundled copy, which then replaces the cache.
  static std::optional<BootstrapConfig> loadAtLaunch(QuarnelEnvironment environment);
  // loadAtLaunch without its write: the document, and whether it came from the bundle and is to
  // replace the cache (with writeCache, before any refresh may write a newer one).
  struct LaunchDocument {
    BootstrapConfig config;
    bool replacesCache = false;
  };
  static std::optional<LaunchDocument> readAtLaunch(QuarnelEnvironment environment);
  static void writeCache(const BootstrapConfig& config, QuarnelEnvironment environment);
  // Throws UrlError: the transport's own, badServerResponse for a status other than 200,
  // cannotDecodeContentData for a document the validator refuses.
  static BootstrapConfig fetch(QuarnelEnvironment environment, HttpTransport& transport,
                               const ServiceEndpoints& endpoints);
  // Fetches and, on success, rewrites the cache for the next launch; never throws.
  static void refresh(QuarnelEnvironment environment, HttpTransport& transport, const ServiceEndpoints& endpoints);

  // The launch steps up to applying the document: prod fallback check, load, configure. A
  // missing production document and one that configure() refuses end the process through the
  // fatal handler with their named messages. A built-in copy used in place of the cache is
  // written to the cache before it is applied.
  struct AppliedAtLaunch {
    // The environment used, for the background refresh that follows.
    QuarnelEnvironment environment = QuarnelEnvironment::prod;
    // False when dev or qa had no document and run on the placeholders.
    bool configured = false;
  };
  static AppliedAtLaunch loadAndApplyAtLaunch();

  // Called for the fatal launch failures; the default logs the message and aborts. Must not
  // return normally (tests install one that throws).
  using FatalHandler = std::function<void(const std::string& message)>;
  static void setFatalHandler(FatalHandler handler);
};

}  // namespace quarnel::environment
