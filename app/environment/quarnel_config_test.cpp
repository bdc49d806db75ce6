/*
 * Runs the app's bootstrap configuration through its sources and checks the service addresses,
 * version parsing, sign-in error texts and request shapes beside it. A document comes from the
 * cache, the bundle or a fetch, passes decodeAndValidate, and takes effect when
 * QuarnelConfig::configure accepts its addresses. QuarnelConfig, the main bundle and the fatal
 * handler are static state shared by the whole process, and several tests count on finding the
 * placeholder values at their start. Log lines are compared word for word through the sink, so a
 * changed message breaks tests here.
 */
#include "app/environment/quarnel_config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/environment/authentication_error.hpp"
#include "app/environment/testing/test_support.hpp"
#include "app/environment/request_builder.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/scoped_environment.hpp"
#include <cmath>

namespace quarnel::environment {
namespace {
namespace fs = std::filesystem;
using test::bootstrapJson;

// Prepares a bundle directory with one valid production document whose meta.generatedAt is
// "bundled". Tests that need to know which source won give the other documents marks such as
// "older" or "fresh" and look for them afterwards. No dev document is bundled, and
// DevWithoutAnyDocumentRunsUnconfigured depends on that.
class Bootstrap : public ::testing::Test, protected test::BackendFixture {
 protected:
  void SetUp() override {
    bundleDir = home.root() / "bundle";
    fs::create_directories(bundleDir);
    writeBundled("prod", bootstrapJson("prod", "https://bundled.example", "bundled"));
    ApplicationBundle bundle;
    bundle.resourcesDirectory = bundleDir;
    ApplicationBundle::setMain(bundle);
    // Throwing turns a fatal configuration error into a std::runtime_error that the test can
    // catch, with the handler's message in what().
    BootstrapConfigClient::setFatalHandler([](const std::string& message) { throw std::runtime_error(message); });
  }
  // The main bundle and the handler outlive the fixture object, so both are put back. Otherwise a
  // later test in the same process would still see this bundle directory and this throwing
  // handler.
  void TearDown() override {
    ApplicationBundle::setMain(ApplicationBundle::fromBuild());
    BootstrapConfigClient::setFatalHandler(nullptr);
  }
  // fetch and refresh send real HTTP requests through this transport to the fixture's backend,
  // which is why the tests can set status codes and count requests.
  std::shared_ptr<HttpTransport> transport = makeCurlTransport();

  void writeBundled(const std::string& env, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any client code reads it.
    std::ofstream(bundleDir / ("bootstrap-" + env + ".json")) << text;
  }
  void writeCache(const std::string& env, const std::string& text) {
    // The optional is dereferenced unchecked, so env must be a raw value that
    // environmentFromRawValue knows, such as "prod". The folder is created next because a test may
    // write the cache before the client has done so.
    auto file = BootstrapConfigClient::cacheURL(*environmentFromRawValue(env));
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A missing cache file reads as an empty text here, so tests that need to prove its absence ask
  // fs::exists instead.
  std::string cacheText(const std::string& env) {
    return base::readFile(BootstrapConfigClient::cacheURL(*environmentFromRawValue(env))).value_or("");
  }
  fs::path bundleDir;
};

// Cache and bundle are both valid and differ in host and mark, so the cached host in the result
// shows the order of preference and not a fallback.
TEST_F(Bootstrap, AValidCacheWinsOverTheBundledCopy) {
  auto cached = bootstrapJson("prod", "https://cached.example", "older");
  writeCache("prod", cached);
  BootstrapConfigClient::loadAndApplyAtLaunch();
  EXPECT_EQ(QuarnelConfig::httpApiBaseURL(), "https://cached.example/api");
  EXPECT_EQ(cacheText("prod"), cached);  // not rewritten
  EXPECT_NE(sink->lines().find("QuarnelAPI configured for env=prod (bootstrap generated older)"), std::string::npos);
}

// The file lies in the production cache slot but says "dev" inside. The env field decides, not the
// file name: the cache is refused, the bundled copy is applied and then written over the bad file.
TEST_F(Bootstrap, ARejectedCacheIsReplacedByTheBundledCopy) {
  writeCache("prod", bootstrapJson("dev", "https://cached.example"));
  BootstrapConfigClient::loadAndApplyAtLaunch();
  EXPECT_NE(sink->lines().find("[Bootstrap] Env mismatch: file says 'dev', expected 'prod'"), std::string::npos);
  EXPECT_EQ(QuarnelConfig::httpApiBaseURL(), "https://bundled.example/api");
  auto cache = nlohmann::json::parse(cacheText("prod"));
  EXPECT_EQ(cache["meta"]["generatedAt"], "bundled");
  EXPECT_NE(cacheText("prod").find("\"env\" : \"prod\""), std::string::npos);  // pretty, sorted
  // Slashes are escaped in the cached text, so a search for the plain address would find nothing.
  // Values are therefore compared through the parsed JSON above, and the raw text is searched just
  // for its formatting.
  EXPECT_NE(cacheText("prod").find("https:\\/\\/bundled.example"), std::string::npos);
}

// The launch reads without writing; it is told which document is still to be cached.
TEST_F(Bootstrap, ReadingAtLaunchWritesNothingAndSaysWhenTheBundleIsToBeCached) {
  auto fromBundle = BootstrapConfigClient::readAtLaunch(QuarnelEnvironment::prod);
  ASSERT_TRUE(fromBundle);
  EXPECT_TRUE(fromBundle->replacesCache);
  EXPECT_EQ(fromBundle->config.meta.generatedAt, "bundled");
  EXPECT_FALSE(fs::exists(BootstrapConfigClient::cacheURL(QuarnelEnvironment::prod)));

  writeCache("prod", bootstrapJson("prod", "https://cached.example", "older"));
  auto fromCache = BootstrapConfigClient::readAtLaunch(QuarnelEnvironment::prod);
  ASSERT_TRUE(fromCache);
  EXPECT_FALSE(fromCache->replacesCache);
  EXPECT_EQ(fromCache->config.meta.generatedAt, "older");
}

// Decoding checks the shape of a document but not its addresses, so this fault appears only when
// the cached document is applied. Launch then moves on to the bundled copy. A bad address in the
// bundled copy itself is fatal, as ABundledCopyThatCannotBeAppliedIsFatal shows.
TEST_F(Bootstrap, ACachedDocumentWithABadEndpointFallsBackInsteadOfStoppingLaunch) {
  auto text = bootstrapJson("prod", "https://cached.example");
  auto document = nlohmann::json::parse(text);
  document["endpoints"]["runtimeConfigUrl"] = "";
  writeCache("prod", document.dump());
  EXPECT_NO_THROW(BootstrapConfigClient::loadAndApplyAtLaunch());
  EXPECT_EQ(QuarnelConfig::httpApiBaseURL(), "https://bundled.example/api");
}

// The altered documents each change one thing in a copy of a valid one, so a refusal has a single
// possible cause. A refusal is an empty result plus a log line, not an exception.
TEST_F(Bootstrap, ValidationRefusesWrongSchemaAndMissingKeysButIgnoresExtraOnes) {
  auto base = nlohmann::json::parse(bootstrapJson("prod", "https://x.example"));
  auto withSchema = base;
  withSchema["schema"] = "quarnel-bootstrap/v2";
  EXPECT_FALSE(BootstrapConfigClient::decodeAndValidate(withSchema.dump(), QuarnelEnvironment::prod));
  EXPECT_NE(sink->lines().find("Unknown schema 'quarnel-bootstrap/v2' (expected 'quarnel-bootstrap/v1') for prod"),
            std::string::npos);
  auto noMeta = base;
  noMeta.erase("meta");
  EXPECT_FALSE(BootstrapConfigClient::decodeAndValidate(noMeta.dump(), QuarnelEnvironment::prod));
  auto noWebClient = base;
  noWebClient["aws"].erase("webUserPoolClientId");
  EXPECT_FALSE(BootstrapConfigClient::decodeAndValidate(noWebClient.dump(), QuarnelEnvironment::prod));
  EXPECT_FALSE(BootstrapConfigClient::decodeAndValidate("{\"schema\":", QuarnelEnvironment::prod));
  // Unknown keys must pass, so that a document may gain fields without being refused by an app
  // that does not know them.
  auto extra = base;
  extra["future"] = {{"x", 1}};
  EXPECT_TRUE(BootstrapConfigClient::decodeAndValidate(extra.dump(), QuarnelEnvironment::prod));
}

// For each document in the table the log must name the dotted path and the fault. Erasing
// userPoolId inside aws, for example, has to give "key 'aws.userPoolId' not found", not just the
// bare key.
TEST_F(Bootstrap, DecodingFailuresNameTheKeyAndTheFault) {
  const auto base = nlohmann::json::parse(bootstrapJson("prod", "https://x.example"));
  // Puts a value at a JSON pointer in a fresh copy of the valid document: with("/aws/region", 3)
  // makes the region a number and leaves the rest intact. The copy keeps one case from leaking
  // into the next.
  auto with = [&](const char* pointer, nlohmann::json value) {
    auto text = base;
    text[nlohmann::json::json_pointer(pointer)] = std::move(value);
    return text.dump();
  };
  auto without = [&](const char* object, const char* key) {
    auto text = base;
    // An empty object name means the key is erased at the top level, as in without("", "schema").
    if (*object) text[object].erase(key);
    else text.erase(key);
    return text.dump();
  };
  struct Case {
    std::string text;
    const char* error;
  };
  // An explicit null counts as a wrong type here, not as a missing key: with("/env", nullptr)
  // expects "expected a string". The runtime configuration decoder treats null the other way, so
  // the two must not be given the same wording.
  for (const auto& c : std::vector<Case>{
           {"[1]", "the document is not a JSON object"},
           {without("", "schema"), "key 'schema' not found"},
           {with("/env", 1), "type mismatch for 'env': expected a string"},
           {with("/env", nullptr), "type mismatch for 'env': expected a string"},
           {without("", "aws"), "key 'aws' not found"},
           {with("/aws", "x"), "type mismatch for 'aws': expected an object"},
           {without("aws", "userPoolId"), "key 'aws.userPoolId' not found"},
           {with("/aws/region", 3), "type mismatch for 'aws.region': expected a string"},
           {with("/endpoints", nlohmann::json::array()), "type mismatch for 'endpoints': expected an object"},
           {without("endpoints", "runtimeConfigUrl"), "key 'endpoints.runtimeConfigUrl' not found"},
           {with("/meta/generatedAt", false), "type mismatch for 'meta.generatedAt': expected a string"},
           {with("/meta", nullptr), "type mismatch for 'meta': expected an object"}}) {
    SCOPED_TRACE(c.text);
    // The sink keeps the entries of earlier cases, so the count is taken first and exactly one new
    // entry is expected.
    const auto before = sink->entries().size();
    EXPECT_FALSE(BootstrapConfigClient::decodeAndValidate(c.text, QuarnelEnvironment::prod));
    const auto entries = sink->entries();
    // This has to be an ASSERT: it leaves the test before back() could be called on an empty list.
    ASSERT_EQ(entries.size(), before + 1);
    // Only the end of the entry is compared, which leaves whatever the logger puts in front of the
    // message open.
    EXPECT_TRUE(entries.back().ends_with(std::string("[Bootstrap] Decode failed for prod: ") + c.error)) << entries.back();
  }
}

// The document must carry aws.region as a string, yet its value has no effect. With "eu-west-1" in
// the document, the region, the user-pool endpoint and the provider name all stay on us-east-1.
TEST_F(Bootstrap, TheRegionOfTheDocumentChangesNothing) {
  auto document = nlohmann::json::parse(bootstrapJson("prod", "https://x.example"));
  document["aws"]["region"] = "eu-west-1";
  QuarnelConfig::configure(*BootstrapConfigClient::decodeAndValidate(document.dump(), QuarnelEnvironment::prod));
  EXPECT_EQ(QuarnelConfig::region, "us-east-1");
  EXPECT_EQ(ServiceEndpoints{}.cognitoUserPoolEndpoint, "https://cognito-idp.us-east-1.amazonaws.com/");
  EXPECT_EQ(QuarnelConfig::userPoolProviderName(), "cognito-idp.us-east-1.amazonaws.com/us-east-1_Loopback");
}

// The document decodes, so dereferencing the result is fine and the fault is left for configure to
// find. The pool id must still be the placeholder afterwards: configure has to check the addresses
// before it stores anything, or a refused document would leave new ids beside old addresses.
TEST_F(Bootstrap, ConfigureRefusesAMalformedUrlAndKeepsEarlierValues) {
  auto document = nlohmann::json::parse(bootstrapJson("prod", "https://x.example"));
  document["endpoints"]["runtimeConfigUrl"] = "";
  auto config = *BootstrapConfigClient::decodeAndValidate(document.dump(), QuarnelEnvironment::prod);
  try {
    QuarnelConfig::configure(config);
    FAIL() << "configure accepted an empty URL";
  } catch (const BootstrapConfigError& error) {
    EXPECT_EQ(error.kind(), BootstrapConfigError::Kind::malformedURL);
    EXPECT_STREQ(error.what(), "Bootstrap field 'endpoints.runtimeConfigUrl' is not a valid URL.");
  }
  EXPECT_EQ(QuarnelConfig::userPoolId(), "UPDATE_AFTER_DEPLOY");
}

TEST_F(Bootstrap, UnsetFieldsAreNamedInOrder) {
  EXPECT_EQ(QuarnelConfig::firstUnsetField(), "userPoolId");
  auto document = nlohmann::json::parse(bootstrapJson("prod", "https://x.example"));
  document["endpoints"]["segmentationFunctionUrl"] = "https://UPDATE_AFTER_DEPLOY.example/";
  QuarnelConfig::configure(*BootstrapConfigClient::decodeAndValidate(document.dump(), QuarnelEnvironment::prod));
  EXPECT_EQ(QuarnelConfig::firstUnsetField(), "segmentationFunctionUrl");
  // This is the fixture's helper, not QuarnelConfig::configure. It replaces the half-filled values
  // with a complete set, so no unset field is left.
  configure();
  EXPECT_TRUE(QuarnelConfig::isConfigured());
  EXPECT_NO_THROW(QuarnelConfig::requireConfigured());
}

// Two ways of having no usable production document: the file is gone, or it is there but is not
// JSON. No cache is written in this test, so in the second case launch has no other source and
// must end in the fatal handler.
TEST_F(Bootstrap, MissingProductionConfigurationIsFatal) {
  fs::remove(bundleDir / "bootstrap-prod.json");
  EXPECT_THROW(BootstrapConfigClient::requireBundledProdFallback(), std::runtime_error);
  writeBundled("prod", "{ not json");
  try {
    BootstrapConfigClient::loadAndApplyAtLaunch();
    FAIL() << "launch went on without a production configuration";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "No bootstrap config for prod and no bundled fallback. Build is broken.");
  }
}

// With no cache present the bundled copy is the last source, so a refused address cannot lead to
// another fallback. The expected text joins the launch prefix with the BootstrapConfigError
// message, which names the field.
TEST_F(Bootstrap, ABundledCopyThatCannotBeAppliedIsFatal) {
  auto document = nlohmann::json::parse(bootstrapJson("prod", "https://x.example"));
  document["endpoints"]["httpApiBaseUrl"] = "not a url";
  writeBundled("prod", document.dump());
  try {
    BootstrapConfigClient::loadAndApplyAtLaunch();
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "QuarnelConfig.configure(from:) failed for env=prod: Bootstrap field 'endpoints.httpApiBaseUrl' is not "
                 "a valid URL.");
  }
}

// Unlike production, a dev launch without a document is not fatal. It logs the hint, still returns
// the dev environment and leaves the placeholders in place, so "userPoolId" remains the first
// unset field.
TEST_F(Bootstrap, DevWithoutAnyDocumentRunsUnconfigured) {
  test::selectEnvironment("dev");
  EXPECT_EQ(BootstrapConfigClient::loadAndApplyAtLaunch().environment, QuarnelEnvironment::dev);
  EXPECT_NE(sink->lines().find("\u274C [Bootstrap] No config available for env=dev. Connect to network and relaunch, "
                               "or switch to prod."),
            std::string::npos);
  EXPECT_EQ(QuarnelConfig::firstUnsetField(), "userPoolId");
}

// Each bad answer is asked for twice, once through fetch, which throws, and once through refresh,
// which must swallow the failure and leave no cache file behind.
TEST_F(Bootstrap, RefreshCachesOnlyAGoodDocument) {
  struct Case { int status; std::string body; std::string error; };
  auto good = bootstrapJson("prod", "https://fetched.example", "fresh");
  auto noUrl = nlohmann::json::parse(good);
  noUrl["endpoints"]["inferenceFunctionUrl"] = "::";
  // The 500 row carries a good body, so the status has to be judged before the content. The last
  // row is complete JSON with an address that does not parse, and it is refused with the same text
  // as a truncated document.
  for (const auto& c : std::vector<Case>{
           {304, "", "Bootstrap fetch HTTP 304 for prod"},
           {500, good, "Bootstrap fetch HTTP 500 for prod"},
           {200, bootstrapJson("dev", "https://x.example"), "Bootstrap fetch returned undecodable JSON for prod"},
           {200, good.substr(0, good.size() / 2), "Bootstrap fetch returned undecodable JSON for prod"},
           {200, noUrl.dump(), "Bootstrap fetch returned undecodable JSON for prod"}}) {
    SCOPED_TRACE(c.error);
    backend.setBootstrapDocument("prod", {c.status, c.body, "application/json", {}, {}});
    try {
      BootstrapConfigClient::fetch(QuarnelEnvironment::prod, *transport, endpoints);
      FAIL() << "fetch accepted a bad answer";
    } catch (const UrlError& error) {
      EXPECT_EQ(error.what(), c.error);
      // The code separates the two causes: a 200 answer that cannot be used is a decoding fault,
      // while another status in this table is a bad server response.
      EXPECT_EQ(error.code(), c.status == 200 ? UrlErrorCode::cannotDecodeContentData : UrlErrorCode::badServerResponse);
    }
    BootstrapConfigClient::refresh(QuarnelEnvironment::prod, *transport, endpoints);
    EXPECT_FALSE(fs::exists(BootstrapConfigClient::cacheURL(QuarnelEnvironment::prod)));
  }
  backend.setBootstrapDocument("prod", {200, good, "application/json", {}, {}});
  BootstrapConfigClient::refresh(QuarnelEnvironment::prod, *transport, endpoints);
  EXPECT_NE(cacheText("prod").find("fresh"), std::string::npos);
  EXPECT_NE(sink->lines().find("[Bootstrap] Refreshed prod config (generated fresh)"), std::string::npos);
  // Five bad rows with two requests each make 10, and the good refresh makes 11. The count also
  // proves that refresh really asked the backend for each row and did not give up after the failed
  // fetch.
  EXPECT_EQ(backend.count("GET /.well-known/quarnel-config-prod.json"), 11);
}

// The first refresh finds placeholders and applies what it fetched at once. The second finds a
// configured process and only writes the cache, so memory stays on the "fresh" document while the
// file already holds "newer".
TEST_F(Bootstrap, ARefreshServesAProcessStillOnPlaceholdersButNotAConfiguredOne) {
  backend.setBootstrapDocument("prod", {200, bootstrapJson("prod", "https://fetched.example", "fresh"), "application/json", {}, {}});
  BootstrapConfigClient::refresh(QuarnelEnvironment::prod, *transport, endpoints);
  EXPECT_TRUE(QuarnelConfig::isConfigured());
  EXPECT_EQ(QuarnelConfig::httpApiBaseURL(), "https://fetched.example/api");
  EXPECT_NE(sink->lines().find("[Bootstrap] Applied the refreshed prod config in place of the placeholders"),
            std::string::npos);

  // A configured process keeps what it runs on; the cache serves the next launch.
  backend.setBootstrapDocument("prod", {200, bootstrapJson("prod", "https://newer.example", "newer"), "application/json", {}, {}});
  BootstrapConfigClient::refresh(QuarnelEnvironment::prod, *transport, endpoints);
  EXPECT_EQ(QuarnelConfig::httpApiBaseURL(), "https://fetched.example/api");
  EXPECT_NE(cacheText("prod").find("newer"), std::string::npos);
}

TEST_F(Bootstrap, PlainHttpServesOnlyThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {{"https://cognito-idp.us-east-1.amazonaws.com/", true}, {"http://127.0.0.1:8080/", true},
               {"http://127.1.2.3/", true},  {"http://localhost:9/", true},
               {"http://[::1]:9/", true},    {"http://10.0.0.1/", false},
               {"http://example.com/", false}, {"http://127.0.0.1.example.com/", false},
               {"http://128.0.0.1/", false}, {"http://127.0.0.256/", false},
               {"ftp://127.0.0.1/", false},  {"no address", false}};
  for (const auto& c : cases) EXPECT_EQ(isAllowedServiceAddress(c.url), c.allowed) << c.url;

  // The same rule holds for the addresses a bootstrap document carries.
  auto document = nlohmann::json::parse(bootstrapJson("prod", "https://x.example"));
  document["endpoints"]["httpApiBaseUrl"] = "http://api.example.com";
  EXPECT_THROW(QuarnelConfig::configure(*BootstrapConfigClient::decodeAndValidate(document.dump(), QuarnelEnvironment::prod)),
               BootstrapConfigError);
  document["endpoints"]["httpApiBaseUrl"] = "http://127.0.0.1:4000";
  EXPECT_NO_THROW(QuarnelConfig::configure(*BootstrapConfigClient::decodeAndValidate(document.dump(), QuarnelEnvironment::prod)));
}

// The variables are pinned for the test, so settings in the shell that runs it cannot change the
// outcome. The bootstrap origin replaces the production website alone; the dev website keeps its
// built-in value.
TEST(ServiceAddressSettings, ThePublishedValuesUnlessTheEnvironmentNamesOthers) {
  testing::ScopedEnvironment userPool("QUARNEL_USER_POOL_ENDPOINT", std::nullopt);
  testing::ScopedEnvironment identity("QUARNEL_IDENTITY_POOL_ENDPOINT", "");
  testing::ScopedEnvironment bootstrap("QUARNEL_BOOTSTRAP_ORIGIN", "http://127.0.0.1:7070");
  testing::ScopedEnvironment analytics("QUARNEL_ANALYTICS_ENDPOINT", "http://127.0.0.1:7070/track");
  auto endpoints = ServiceEndpoints::fromEnvironment();
  EXPECT_EQ(endpoints.analyticsEndpoint, "http://127.0.0.1:7070/track");
  EXPECT_EQ(endpoints.cognitoUserPoolEndpoint, ServiceEndpoints{}.cognitoUserPoolEndpoint);
  EXPECT_EQ(endpoints.cognitoIdentityEndpoint, ServiceEndpoints{}.cognitoIdentityEndpoint);
  EXPECT_EQ(endpoints.productionWebsite, "http://127.0.0.1:7070");
  EXPECT_EQ(endpoints.devWebsite, ServiceEndpoints{}.devWebsite);

  // Plain http to another host stops the reading with an exception instead of falling back to the
  // default, and the message quotes both the variable and its value.
  userPool.set("http://pool.example.com/");
  try {
    ServiceEndpoints::fromEnvironment();
    FAIL() << "plain http to another machine was accepted";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("QUARNEL_USER_POOL_ENDPOINT is \"http://pool.example.com/\""),
              std::string::npos);
    EXPECT_NE(std::string(error.what()).find("plain http to a loopback address"), std::string::npos);
  }
  // The user-pool variable is cleared first. If it still held the refused address, the exception
  // expected below would prove nothing about the analytics address.
  userPool.set(std::nullopt);
  analytics.set("http://collector.example.com/track");  // events never leave the machine in plain text
  EXPECT_THROW(ServiceEndpoints::fromEnvironment(), std::exception);
}

// Empty parts at the end are skipped: "7." gives "7", not an empty text. When no part is left at
// all, as in "...", the input comes back unchanged.
TEST(AppVersion, BuildIsTheLastDottedPart) {
  EXPECT_EQ(QuarnelConfig::buildFromBundleVersion("1.4.0.57"), "57");
  EXPECT_EQ(QuarnelConfig::buildFromBundleVersion("2026.1.345"), "345");
  EXPECT_EQ(QuarnelConfig::buildFromBundleVersion("..."), "...");
  EXPECT_EQ(QuarnelConfig::buildFromBundleVersion("7."), "7");
}

// The order of the rows decides when a text matches several. "UserNotFoundException
// CodeMismatchException" gives the message for the unknown account. Exception names match in any
// letter case, but the "PreSignUp failed with error " marker must match exactly. The reason after
// it is trimmed and shown as it is; if nothing remains, later rows get their turn, which is how
// the UserLambdaValidationException row reaches the text about the location.
TEST(AuthenticationErrorTexts, FirstMatchingRowWins) {
  struct Case { const char* text; const char* want; };
  for (auto [text, want] : std::vector<Case>{
           {"nOtAuThOrIzEdExCePtIoN", "Incorrect email or password."},
           {"Incorrect username or password.", "Incorrect email or password."},
           {"UserNotFoundException CodeMismatchException", "We couldn't find an account for that email."},
           {"LimitExceededException", "Too many sign-in attempts. Please wait a minute and try again."},
           {"PasswordResetRequiredException",
            "You need to reset your password before signing in. Use \"Forgot Password\" to continue."},
           {"PreSignUp failed with error Your region is closed. ", "Your region is closed."},
           {"PreSignUp failed with error  \n", "We couldn't sign you in right now. Please try again. If this keeps "
                                              "happening, contact support."},
           {"UserLambdaValidationException: PreSignUp failed with error  \n", "Sign-up from your location is restricted."},
           // A no-break space and a line separator are white space too: the reason is empty.
           {"PreSignUp failed with error \u00A0\u2028", "We couldn't sign you in right now. Please try again. If this "
                                                       "keeps happening, contact support."},
           {"PreSignUp failed with error \u00A0Closed.\u3000", "Closed."},
           {"presignup failed with error Closed", "We couldn't sign you in right now. Please try again. If this keeps "
                                                   "happening, contact support."},
           {"", "We couldn't sign you in right now. Please try again. If this keeps happening, contact support."}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(QuarnelAuthenticationError::userMessageForCognitoException(text), want);
  }
}

TEST(AuthenticationErrorTexts, DeveloperTextsAndConfirmationState) {
  using Kind = QuarnelAuthenticationError::Kind;
  EXPECT_STREQ(QuarnelAuthenticationError::cognitoError("Bad", 400).what(), "Authentication error (400): Bad");
  EXPECT_STREQ(QuarnelAuthenticationError::cognitoError("Bad", -1).what(), "Authentication error (-1): Bad");
  // The server's wording is compared without regard to letter case, and an error of another kind,
  // such as noRefreshToken, must not count as an unconfirmed user.
  EXPECT_TRUE(QuarnelAuthenticationError::cognitoError("USER IS NOT CONFIRMED.", 400).isUserNotConfirmed());
  EXPECT_FALSE(QuarnelAuthenticationError::of(Kind::noRefreshToken).isUserNotConfirmed());
  EXPECT_EQ(QuarnelAuthenticationError::of(Kind::noRefreshToken).userMessage(),
            "Your session has ended. Please sign in again.");
  // find counts bytes, so the em dash has to start right after 28 bytes of text.
  EXPECT_EQ(std::string(QuarnelAuthenticationError::of(Kind::bootstrapNotConfigured).what()).find("\u2014"), 28u);
}

// Checks the builders without sending anything. The exact header count for the user-pool call
// matters, as it would catch an extra header that the single lookups miss.
TEST(RequestBuilder, BuildsTheThreeShapes) {
  auto cognito = QuarnelRequestBuilder::cognitoRequest(ServiceEndpoints{}.cognitoUserPoolEndpoint,
                                                       "AWSCognitoIdentityProviderService.SignUp", {{"a", 1}});
  EXPECT_EQ(cognito.method, "POST");
  EXPECT_EQ(cognito.url, "https://cognito-idp.us-east-1.amazonaws.com/");
  EXPECT_EQ(cognito.headers.entries().size(), 2u);
  EXPECT_EQ(cognito.headers.get("content-type"), "application/x-amz-json-1.1");
  EXPECT_EQ(cognito.timeout.count(), 60.0);
  EXPECT_EQ(cognito.body, R"({"a":1})");
  // JSON has no form for NaN. The writer must throw here, whereas nlohmann's own dump would
  // quietly write null into the request.
  EXPECT_THROW(QuarnelRequestBuilder::cognitoRequest("https://x.example/", "x", {{"n", std::nan("")}}), base::JsonWriteError);

  std::string encoded = R"({"e":1})";
  nlohmann::json object{{"o", 2}};
  // Both kinds of body are passed to show that the encoded text wins. The lower-case
  // "content-type" must replace the default header and not stand beside it, so header names are
  // matched without regard to case.
  auto authorised = QuarnelRequestBuilder::authorizedJSONRequest("https://api.example/x", "PUT", &encoded, &object, "tok",
                                                                 {{"content-type", "text/plain"}});
  EXPECT_EQ(authorised.headers.get("Content-Type"), "text/plain");
  EXPECT_EQ(authorised.headers.get("Authorization"), "Bearer tok");
  EXPECT_EQ(authorised.body, encoded);

  try {
    QuarnelRequestBuilder::uploadRequest("not a url", "bytes", "image/png");
    FAIL();
  } catch (const QuarnelRequestBuilderError& error) {
    EXPECT_STREQ(error.what(), "Invalid URL: not a url");
  }
  auto upload = QuarnelRequestBuilder::uploadRequest("https://s3.example/put?x=1", "bytes", "image/png");
  EXPECT_EQ(upload.method, "PUT");
  EXPECT_EQ(upload.body, "bytes");
  // The upload carries no bearer token; whatever permits it has to be in the address itself, whose
  // query must be kept.
  EXPECT_FALSE(upload.headers.get("Authorization"));
}

}  // namespace
}  // namespace quarnel::environment
