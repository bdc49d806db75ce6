/*
 * Exercises the runtime configuration client against a local test backend, and the document
 * decoder on its own. The fixture joins a real analytics client to a service that records
 * outcomes, so a test sets the backend's reply, calls refresh() or start(), and then checks the
 * payload, the last error, the cache file and the recorded outcomes. Both calls finish their fetch
 * before they return, which is why the checks can follow at once. The loop test at the end swaps
 * in a clock that counts pauses, so sixty-second waits cost no real time.
 */
#include "app/environment/runtime_config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "app/environment/analytics_client.hpp"
#include "app/environment/testing/test_support.hpp"
#include "base/files.hpp"

namespace quarnel::environment {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Keeps one "event:outcome" string per tracked event, in the order of arrival. The mutex is needed
// because the client's loop thread can track an event while the test thread reads the list.
class RecordingService final : public AnalyticsService {
 public:
  void initialize(const std::string&, std::chrono::seconds) override {}
  void registerSuperProperties(const AnalyticsProperties&) override {}
  void track(const std::string& event, const std::optional<AnalyticsProperties>& properties) override {
    std::lock_guard lock(mutex);
    // Each event that reaches this service must carry a string property named "outcome"; at() and
    // std::get throw on a missing key or another type.
    outcomes.push_back(event + ":" + std::get<std::string>(properties->at("outcome")));
  }
  void identify(const std::string&) override {}
  void reset() override {}
  std::vector<std::string> recorded() {
    // Returns a copy made under the lock, so a test can compare it while the loop is still
    // running.
    std::lock_guard lock(mutex);
    return outcomes;
  }
  std::mutex mutex;
  std::vector<std::string> outcomes;
};

// Builds the smallest document these tests treat as good, plus an outage notice. The stamp goes
// into lastUpdated, which is how tests tell one adopted document from another. The "future" member
// has no place in the payload type, so each successful decode also shows that unknown keys are
// tolerated.
json document(const std::string& stamp) {
  // The doubled braces matter: {{"message", "x"}} is a list of one key-value pair and becomes a
  // JSON object, while {"message", "x"} would become an array of two strings.
  return {{"schemaVersion", 1},
          {"lastUpdated", stamp},
          {"updatedBy", "ops"},
          {"overrides", json::object()},
          {"outage", {{"message", "Down for maintenance"}}},
          {"future", {{"kept", true}}}};
}

class RuntimeConfig : public ::testing::Test, protected test::BackendFixture {
 protected:
  void SetUp() override {
    configure();
    ApplicationBundle bundle;
    bundle.infoDictionary["MIXPANEL_TOKEN"] = "token";
    // Analytics must be running before a client fetches, or the first outcome would be missing
    // from the record.
    analytics.start(bundle, service, nullptr);
    client = makeClient(std::nullopt);
  }
  // The time-out is generous: a loaded machine can take longer than a second to answer on
  // loopback. The one test about a silent backend shortens it.
  std::shared_ptr<RuntimeConfigClient> makeClient(std::optional<fs::path> cacheFolder, double fetchTimeout = 10) {
    RuntimeConfigClient::Options options;
    options.cacheDirectoryOverride = std::move(cacheFolder);
    // The loop's first pause outlasts every test; stop() cuts it short.
    options.transport = sharedHttpTransport();
    options.clock = std::make_shared<base::SystemClock>();
    options.refreshInterval = 3600;
    options.analytics = &analytics;
    options.fetchTimeout = fetchTimeout;
    return RuntimeConfigClient::create(options);
  }
  // The reply stays in force for later requests until the next call, so one serve() can cover
  // several refreshes. The last field, empty here, is the delay before the backend answers.
  void serve(int status, const std::string& body) { backend.setRuntimeConfig({status, body, "application/json", {}, {}}); }
  // The default location, used when a client has no folder override. Tests that plant a cache file
  // create the parent folder first, since std::ofstream does not create folders.
  fs::path cacheFile() { return applicationSupportRoot() / "RuntimeConfig" / "runtime-config.json"; }

  std::shared_ptr<RecordingService> service = std::make_shared<RecordingService>();
  AnalyticsClient analytics;
  // Declared after analytics so that it is released first: the client holds a plain pointer to the
  // analytics object.
  std::shared_ptr<RuntimeConfigClient> client;
};

TEST_F(RuntimeConfig, AdoptsAGoodDocumentAndCachesItsBytesExactly) {
  // Indented by two spaces on purpose: a client that parsed the document and wrote it out again in
  // compact form, or dropped the unknown "future" key, would fail the byte comparison below.
  auto body = document("v1").dump(2);
  serve(200, body);
  client->refresh();
  ASSERT_TRUE(client->currentPayload());
  EXPECT_EQ(client->currentPayload()->outage->message, "Down for maintenance");
  EXPECT_EQ(base::readFile(cacheFile()), body);
  auto request = backend.requests("GET /runtime-config.json").at(0);
  EXPECT_EQ(request.header("accept"), "application/json");
  // The document is fetched without credentials.
  EXPECT_TRUE(request.header("authorization").empty());
  EXPECT_EQ(service->recorded(), std::vector<std::string>{"runtime_config_fetched:adopted"});
}

TEST_F(RuntimeConfig, RejectsABadDocumentWholeAndKeepsTheLastGood) {
  serve(200, document("good").dump());
  client->refresh();
  // Each bad document differs from a good one in one respect, so a refusal can be traced to a
  // single rule. All carry the stamp "bad", which would show up in the payload if any were
  // adopted.
  auto withSeverity = document("bad");
  withSeverity["appUpdate"] = {{"latestVersion", "2.0"}, {"latestBuild", 5}, {"minVersion", "1.0"},
                               {"severity", "critical"}, {"downloadUrl", "https://x.example/d"}};
  // Copied from the document with the bad severity, so the severity has to be made valid again;
  // otherwise the URL would not be the fault under test.
  auto withUrl = withSeverity;
  withUrl["appUpdate"]["severity"] = "forced";
  withUrl["appUpdate"]["downloadUrl"] = "not a url";
  auto noOverrides = document("bad");
  noOverrides.erase("overrides");
  auto stringBucket = document("bad");
  stringBucket["overrides"] = {{"experiments", {{{"name", "e"}, {"packVersion", "1"}, {"bucketPercent", "25"}}}}};
  // The last body is cut off after 30 characters. Keys are written in alphabetical order, so it
  // ends inside the name of the second key: {"future":{"kept":true},"lastU.
  for (const auto& body : {withSeverity.dump(), withUrl.dump(), noOverrides.dump(), std::string("not json"),
                           document("bad").dump().substr(0, 30)}) {
    SCOPED_TRACE(body);
    serve(200, body);
    client->refresh();
    EXPECT_EQ(client->currentPayload()->lastUpdated, "good");
    // Looks for the good stamp in the file, because a refused body must not overwrite the cache
    // either.
    EXPECT_NE(base::readFile(cacheFile())->find("good"), std::string::npos);
  }
  serve(503, "");
  client->refresh();
  EXPECT_EQ(client->lastError(), "HTTP 503");
  // One "failed" report for the whole streak.
  EXPECT_EQ(service->recorded(), (std::vector<std::string>{"runtime_config_fetched:adopted", "runtime_config_fetched:failed"}));
}

TEST_F(RuntimeConfig, DecodesOverridesWithTheirOptionalParts) {
  // Covers the three kinds of override at once. The experiments differ on purpose: the first has a
  // whole-number percentage and no selectors, the second a fraction and an empty selector list.
  auto full = document("x");
  full["overrides"] = {{"killSwitches", {{"tap", {{"safePackVersion", "1.0.0"}, {"reason", "r"}}}}},
                       {"promotions", {{"p", {{"a", "b"}}}}},
                       {"experiments",
                        {{{"name", "e1"}, {"packVersion", "1.1"}, {"bucketPercent", 25}},
                         {{"name", "e2"}, {"packVersion", "1.2"}, {"bucketPercent", 12.5}, {"selectors", json::array()}}}}};
  auto payload = RuntimeConfigPayload::decode(full.dump());
  EXPECT_EQ(payload.overrides.killSwitches.at("tap").safePackVersion, "1.0.0");
  EXPECT_EQ(payload.overrides.experiments[0].bucketPercent, 25.0);
  EXPECT_FALSE(payload.overrides.experiments[0].selectors);
  // A missing list and an empty one stay distinct: e1 yields no value, e2 yields a vector with no
  // elements. The comparison holds only if the optional has a value.
  EXPECT_EQ(payload.overrides.experiments[1].selectors, std::vector<std::string>{});
  auto empty = RuntimeConfigPayload::decode(document("y").dump());
  EXPECT_TRUE(empty.overrides.killSwitches.empty());
  EXPECT_FALSE(empty.appUpdate);
}

// A plain TEST without the fixture, since decoding needs neither a backend nor a client. The full
// message is compared, so changing the wording or the path format in the decoder means changing
// this table.
TEST(RuntimeConfigDecoding, ErrorsNameTheFieldAndTheFault) {
  auto with = [](const char* pointer, json value) {
    auto text = document("x");
    // Indexing by JSON pointer creates a missing member and replaces an existing one, so the same
    // helper can add "/appUpdate" and overwrite "/outage".
    text[json::json_pointer(pointer)] = std::move(value);
    return text.dump();
  };
  auto without = [](const char* key) {
    auto text = document("x");
    text.erase(key);
    return text.dump();
  };
  // A complete, valid update notice; updateWith() changes one field of a copy, so the other fields
  // cannot cause the error.
  json update = {{"latestVersion", "2.0"}, {"latestBuild", 5}, {"minVersion", "1.0"}, {"severity", "forced"},
                 {"downloadUrl", "https://x.example/d"}};
  auto updateWith = [&](const char* key, json value) {
    auto changed = update;
    changed[key] = std::move(value);
    return with("/appUpdate", changed);
  };
  json experiment = {{"name", "e"}, {"packVersion", "1"}, {"bucketPercent", 25}};
  auto experimentWith = [&](const char* key, json value) {
    auto changed = experiment;
    // A discarded JSON value serves as the marker for "remove this key". Null could not do that
    // job, as it is a value a document can really hold.
    if (value.is_discarded()) changed.erase(key);
    else changed[key] = std::move(value);
    return with("/overrides", {{"experiments", {changed}}});
  };
  struct Case {
    std::string text;
    const char* error;
  };
  // The table fixes three conventions. Null in a required field reads as a missing key. Array
  // elements appear as [] without their index, as in experiments[].name. An entry that should be
  // an object but is not keeps a trailing dot in its path, as in killSwitches.tap. for the value
  // 1.
  for (const auto& c : std::vector<Case>{
           {"[]", "runtime configuration document: expected an object"},
           {without("schemaVersion"), "runtime configuration schemaVersion: required key is missing"},
           {with("/schemaVersion", nullptr), "runtime configuration schemaVersion: required key is missing"},
           {with("/schemaVersion", "1"), "runtime configuration schemaVersion: expected an integer"},
           {with("/schemaVersion", 1.5), "runtime configuration schemaVersion: expected an integer"},
           {with("/lastUpdated", 3), "runtime configuration lastUpdated: expected a string"},
           {without("overrides"), "runtime configuration overrides: required key is missing"},
           {with("/overrides", json::array()), "runtime configuration overrides: expected an object"},
           {with("/overrides", {{"killSwitches", 1}}), "runtime configuration overrides.killSwitches: expected an object"},
           {with("/overrides", {{"killSwitches", {{"tap", {{"reason", "r"}}}}}}),
            "runtime configuration overrides.killSwitches.tap.safePackVersion: required key is missing"},
           {with("/overrides", {{"killSwitches", {{"tap", 1}}}}),
            "runtime configuration overrides.killSwitches.tap.: expected an object"},
           {with("/overrides", {{"promotions", {{"p", {{"a", 1}}}}}}),
            "runtime configuration overrides.promotions.p.a: expected a string"},
           {with("/overrides", {{"promotions", {{"p", 1}}}}), "runtime configuration overrides.promotions.p: expected an object"},
           {with("/overrides", {{"experiments", 1}}), "runtime configuration overrides.experiments: expected an array"},
           {with("/overrides", {{"experiments", {1}}}), "runtime configuration overrides.experiments[].: expected an object"},
           {experimentWith("name", json(json::value_t::discarded)),
            "runtime configuration overrides.experiments[].name: required key is missing"},
           {experimentWith("bucketPercent", "25"), "runtime configuration overrides.experiments[].bucketPercent: expected a number"},
           {experimentWith("selectors", "a"), "runtime configuration overrides.experiments[].selectors: expected an array"},
           {experimentWith("selectors", {1}), "runtime configuration overrides.experiments[].selectors[]: expected a string"},
           {with("/appUpdate", 1), "runtime configuration appUpdate: expected an object"},
           {updateWith("latestBuild", "5"), "runtime configuration appUpdate.latestBuild: expected an integer"},
           {updateWith("severity", "critical"), "runtime configuration appUpdate.severity: unknown severity 'critical'"},
           {updateWith("downloadUrl", "not a url"), "runtime configuration appUpdate.downloadUrl: not a valid URL"},
           {updateWith("downloadUrl", 1), "runtime configuration appUpdate.downloadUrl: expected a string"},
           {updateWith("releaseNotes", 1), "runtime configuration appUpdate.releaseNotes: expected a string"},
           {updateWith("releaseNotesUrl", "not a url"), "runtime configuration appUpdate.releaseNotesUrl: not a valid URL"},
           {with("/outage", 1), "runtime configuration outage: expected an object"},
           {with("/outage", {{"title", "t"}}), "runtime configuration outage.message: required key is missing"},
           {with("/outage", {{"message", "m"}, {"title", 1}}), "runtime configuration outage.title: expected a string"}}) {
    SCOPED_TRACE(c.text);
    try {
      RuntimeConfigPayload::decode(c.text);
      // Reached when a bad document decodes without an error. The failure is recorded without
      // leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
  // Null reads as absent where a part is optional.
  auto payload = RuntimeConfigPayload::decode(with("/appUpdate", nullptr));
  EXPECT_FALSE(payload.appUpdate);
  // The same holds one level down: a null releaseNotes leaves the notice itself in place and just
  // the notes empty.
  EXPECT_EQ(RuntimeConfigPayload::decode(updateWith("releaseNotes", nullptr)).appUpdate->releaseNotes, std::nullopt);
}

// Seven refreshes give four reports. s1 is adopted and reported, and its repeat is silent; the
// first 500 is reported and the second is not. The return of s1 ends the streak without a new
// adoption report, because that stamp was already reported. The next 500 therefore counts as a new
// streak, and s2 is a new stamp.
TEST_F(RuntimeConfig, StampsAreReportedOncePerRunAndFailuresOncePerStreak) {
  serve(200, document("s1").dump());
  client->refresh();
  client->refresh();
  serve(500, "");
  client->refresh();
  client->refresh();
  serve(200, document("s1").dump());
  client->refresh();
  serve(500, "");
  client->refresh();
  serve(200, document("s2").dump());
  client->refresh();
  EXPECT_EQ(service->recorded(),
            (std::vector<std::string>{"runtime_config_fetched:adopted", "runtime_config_fetched:failed",
                                      "runtime_config_fetched:failed", "runtime_config_fetched:adopted"}));
}

TEST_F(RuntimeConfig, StartServesTheCacheWhenTheFirstFetchFails) {
  fs::create_directories(cacheFile().parent_path());
  std::ofstream(cacheFile()) << document("cached").dump();
  // The reply comes after 700 ms while the client below waits 300 ms, so the fetch times out.
  backend.setRuntimeConfig({200, "{}", "application/json", {}, std::chrono::milliseconds(700)});  // silent past the time-out
  client = makeClient(std::nullopt, 0.3);
  client->start();
  EXPECT_EQ(client->currentPayload()->lastUpdated, "cached");
  // Loading the cache is not reported as an adoption; the failed fetch is the one event.
  EXPECT_EQ(service->recorded(), std::vector<std::string>{"runtime_config_fetched:failed"});
  int sent = backend.count("GET /runtime-config.json");
  client->start();  // a second start sends nothing
  EXPECT_EQ(backend.count("GET /runtime-config.json"), sent);
  client->stop();
}

TEST_F(RuntimeConfig, AMalformedCacheIsReportedAndLeftInPlace) {
  fs::create_directories(cacheFile().parent_path());
  std::ofstream(cacheFile()) << "{oops";
  // With a 404 the fetch supplies no document either, so an empty payload shows that nothing was
  // taken from the broken file.
  serve(404, "");
  client->start();
  client->stop();
  EXPECT_FALSE(client->currentPayload());
  EXPECT_NE(sink->lines().find("RuntimeConfig: disk hydrate failed ("), std::string::npos);
  EXPECT_EQ(base::readFile(cacheFile()), "{oops");
}

TEST_F(RuntimeConfig, WithoutAUrlNothingIsSentButTheCacheIsServed) {
  // Must come after the fixture's SetUp(), which configured the backend's address.
  QuarnelConfig::resetToPlaceholders();
  fs::create_directories(cacheFile().parent_path());
  std::ofstream(cacheFile()) << document("cached").dump();
  client->start();
  client->stop();
  EXPECT_EQ(client->currentPayload()->lastUpdated, "cached");
  EXPECT_EQ(client->lastError(), "no RuntimeConfig URL configured");
  EXPECT_EQ(backend.count("GET /runtime-config.json"), 0);
  // A missing URL sets lastError() but is not reported as a failed fetch, unlike an HTTP error or
  // a time-out.
  EXPECT_TRUE(service->recorded().empty());
}

TEST_F(RuntimeConfig, ACacheFolderOverrideHoldsTheFileDirectly) {
  // The test does not create this folder; the client has to do so when it stores the body. The
  // default path adds a "RuntimeConfig" folder, the override does not.
  auto folder = home.root() / "override";
  auto overridden = makeClient(folder);
  EXPECT_EQ(overridden->cacheFileURL(), folder / "runtime-config.json");
  serve(200, document("o").dump());
  overridden->refresh();
  EXPECT_TRUE(fs::exists(folder / "runtime-config.json"));
  EXPECT_FALSE(fs::exists(applicationSupportRoot() / "RuntimeConfig"));
}

}  // namespace
}  // namespace quarnel::environment

namespace quarnel::environment {
namespace {

// Counts the loop's pauses and lets each one pass at once, up to a limit, then holds.
class CountingClock final : public base::Clock {
 public:
  base::Date now() const override { return {}; }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    {
      std::lock_guard lock(mutex);
      pauses.push_back(duration);
      // Pauses one and two return at once and each lets the loop refresh again; the third falls
      // through to the long wait.
      if (pauses.size() <= 2) return true;
    }
    // The lock is released before this wait, or recorded() would block for as long as the loop is
    // held. Cancelling the token ends the wait early, which is what stop() relies on.
    return system.sleepFor(std::chrono::hours(1), token);
  }
  std::vector<Duration> recorded() {
    std::lock_guard lock(mutex);
    return pauses;
  }
  std::mutex mutex;
  std::vector<Duration> pauses;
  base::SystemClock system;
};

TEST_F(RuntimeConfig, TheLoopPausesSixtySecondsBetweenRefreshes) {
  auto counting = std::make_shared<CountingClock>();
  // The refresh interval is left unset, so the test checks the default of 60 seconds.
  RuntimeConfigClient::Options options;
  options.transport = sharedHttpTransport();
  options.clock = counting;
  options.analytics = &analytics;
  auto looping = RuntimeConfigClient::create(options);
  // Has to come before start(), which makes the first fetch itself.
  serve(200, document("loop").dump());
  looping->start();
  while (counting->recorded().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  looping->stop();
  // The third pause is recorded after the second loop refresh has ended, so the count is settled
  // once three pauses are seen: 1 + 2 = 3.
  EXPECT_EQ(backend.count("GET /runtime-config.json"), 3);  // the first fetch and two loop refreshes
  for (auto pause : counting->recorded()) EXPECT_EQ(pause, std::chrono::seconds(60));
  // Three fetches of the same stamp give one adoption report.
  EXPECT_EQ(service->recorded(), std::vector<std::string>{"runtime_config_fetched:adopted"});
}

}  // namespace
}  // namespace quarnel::environment
