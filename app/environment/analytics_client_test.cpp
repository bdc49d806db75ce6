/*
 * Tests the analytics client against an in-memory recorder, the HTTP service against a loopback
 * backend and the crash reporter against a real file, then checks how steps are counted. The
 * client tests pass one recorder as both service and crash reporter, so a single object shows what
 * reached each side. The HTTP test turns the timer off and calls flush() itself, which makes the
 * number and content of the requests predictable. The step tests build small trees by hand and
 * compare totals.
 */
#include "app/environment/analytics_client.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/environment/testing/test_support.hpp"
#include "base/files.hpp"

namespace quarnel::environment {
namespace {

// Plays both the service and the crash reporter and keeps calls in order. Event properties are not
// kept, so the tests check property values through the breadcrumb text instead.
struct Recorder final : AnalyticsService, CrashReporter {
  void initialize(const std::string& t, std::chrono::seconds) override { ++initializations, token = t; }
  void registerSuperProperties(const AnalyticsProperties& p) override { superProperties.push_back(p); }
  void track(const std::string& event, const std::optional<AnalyticsProperties>&) override { events.push_back(event); }
  void identify(const std::string& id) override { identities.push_back(id); }
  // Logged among the identities under a marker, so a reset can be told apart from an identify()
  // and its place in the sequence is kept.
  void reset() override { identities.push_back("<reset>"); }
  void log(const std::string& line) override { breadcrumbs.push_back(line); }
  void setUserId(const std::string& id) override { crashUsers.push_back(id); }
  void recordError(const std::string&, std::int64_t, const std::string&) override {}
  int initializations = 0;
  std::string token;
  std::vector<AnalyticsProperties> superProperties;
  std::vector<std::string> events, identities, breadcrumbs, crashUsers;
};

// Passing nullopt leaves the key out of the bundle altogether, which is a different case from an
// empty string. The defaults give the version text "2.4.1 (317)".
ApplicationBundle bundleWith(std::optional<std::string> token, std::optional<std::string> version = "2.4.1",
                             std::optional<std::string> build = "317") {
  ApplicationBundle bundle;
  if (token) bundle.infoDictionary["MIXPANEL_TOKEN"] = *token;
  if (version) bundle.infoDictionary["CFBundleShortVersionString"] = *version;
  if (build) bundle.infoDictionary["CFBundleVersion"] = *build;
  return bundle;
}

TEST(Analytics, WithoutAUsableTokenEverythingStaysOff) {
  for (std::optional<std::string> token : {std::optional<std::string>{}, std::optional<std::string>{""},
                                           std::optional<std::string>{"TODO_SET_ME"}}) {
    auto recorder = std::make_shared<Recorder>();
    AnalyticsClient client;
    client.start(bundleWith(token), recorder, recorder);
    client.track(AnalyticsEvent::appLaunched, AnalyticsProperties{{"cold_start", true}});
    client.trackError(ErrorArea::auth, "refresh_transient");
    // identify() and reset() must return early here, since the client holds no service to call.
    client.identify("user");
    client.reset();
    EXPECT_FALSE(client.initialized());
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_TRUE(recorder->breadcrumbs.empty());
    EXPECT_TRUE(recorder->crashUsers.empty());
  }
}

TEST(Analytics, StartsOnceWithItsSuperProperties) {
  auto recorder = std::make_shared<Recorder>();
  AnalyticsClient client;
  client.start(bundleWith("todo_lower_case_is_real"), recorder, recorder);
  // Ignored although its token is usable, because the client is already started; hence one
  // initialization and one set of super properties below.
  client.start(bundleWith("other"), recorder, recorder);
  EXPECT_EQ(recorder->initializations, 1);
  ASSERT_EQ(recorder->superProperties.size(), 1u);
  EXPECT_EQ(std::get<std::string>(recorder->superProperties[0].at("app_version")), "2.4.1 (317)");
  EXPECT_EQ(std::get<std::string>(recorder->superProperties[0].at("platform")), kAnalyticsPlatform);
  client.trackView(ViewName::account);
  client.identify("sub-1");
  client.reset();
  EXPECT_EQ(recorder->events, std::vector<std::string>{"view_shown"});
  EXPECT_EQ(recorder->breadcrumbs, std::vector<std::string>{"view_shown_account"});
  // reset() clears the crash reporter's user by setting an empty id, which is why a second entry
  // appears.
  EXPECT_EQ(recorder->crashUsers, (std::vector<std::string>{"sub-1", ""}));
}

TEST(Analytics, VersionTextFollowsTheBuildRule) {
  // The piece after the final dot is empty and skipped, leaving 7. The version key is missing, so
  // "0.0.0" takes its place.
  EXPECT_EQ(AnalyticsClient::appVersionString(bundleWith(std::nullopt, std::nullopt, "7.")), "0.0.0 (7)");
  // The last piece "x" is not a number and neither is "1.x", so the build falls to 0.
  EXPECT_EQ(AnalyticsClient::appVersionString(bundleWith(std::nullopt, std::nullopt, "1.x")), "0.0.0 (0)");
  EXPECT_EQ(AnalyticsClient::appVersionString(bundleWith(std::nullopt, "1.0", "1.2.45")), "1.0 (45)");
  EXPECT_EQ(parseBuild("-12"), -12);
  EXPECT_EQ(parseBuild(""), 0);
}

TEST(Analytics, BreadcrumbsCutCleanAndSortValues) {
  using E = AnalyticsEvent;
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::errorOccurred, AnalyticsProperties{{"area", std::string("inference")},
                                                                                 {"code", std::string("http_500")}}),
            "error_occurred_inference_http_500");
  // Values follow the alphabetical order of their keys, not the order written here: duration_s,
  // status, step_count, target_platform give 12, success, 7, iOS.
  EXPECT_EQ(AnalyticsClient::breadcrumbText(
                E::testRunCompleted, AnalyticsProperties{{"status", std::string("success")}, {"step_count", std::int64_t{7}},
                                                         {"duration_s", std::int64_t{12}}, {"target_platform", std::string("iOS")}}),
            "test_run_completed_12_success_7_iOS");
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::projectCreated, std::nullopt), "project_created");
  std::string forty(40, 'a');
  // The space is character 41, so the cut removes it with the rest and no underscore is left at
  // the end.
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::suiteCreated, AnalyticsProperties{{"x", forty + " tail"}}), "suite_created_" + forty);
  // Characters, not bytes or code points: an accented letter written as two code points
  // counts once and is never split.
  std::string accented;
  for (int i = 0; i < 41; ++i) accented += "e\u0301";
  // Each letter takes three bytes in UTF-8, one for the "e" and two for the accent. The 41 letters
  // make 123 bytes, and 123 / 41 * 40 = 120 bytes is exactly 40 whole letters.
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::suiteCreated, AnalyticsProperties{{"x", accented}}),
            "suite_created_" + accented.substr(0, accented.size() / 41 * 40));
  std::string space41 = std::string(40, 'b') + " c";
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::suiteCreated, AnalyticsProperties{{"x", space41}}),
            "suite_created_" + std::string(40, 'b'));
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::suiteCreated, AnalyticsProperties{{"x", std::string("Hello world")}}),
            "suite_created_Hello_world");
  // "name" comes before "a" in the result although it sorts after it, because a view's name is
  // placed first.
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::viewShown, AnalyticsProperties{{"name", std::string("cost dashboard")},
                                                                              {"a", true}}),
            "view_shown_cost_dashboard_true");
  // A numeric name gets no special place and is added with the ordinary properties.
  EXPECT_EQ(AnalyticsClient::breadcrumbText(E::viewShown, AnalyticsProperties{{"name", std::int64_t{3}}}), "view_shown_3");
  EXPECT_EQ(analyticsEventFromRawValue("login_failed"), AnalyticsEvent::loginFailed);
  EXPECT_EQ(analyticsEventFromRawValue("Login_failed"), std::nullopt);
}

TEST(Analytics, HttpServiceBatchesInTheIngestionFormatAndKeepsWhatFailed) {
  testing::LoopbackBackend backend;
  // The last argument turns the flush timer off, so requests are sent only by the explicit flush()
  // calls.
  HttpAnalyticsService service(backend.origin() + "/track", sharedHttpTransport(), false);
  service.initialize("project-token", std::chrono::seconds(60));
  service.registerSuperProperties({{"platform", std::string("macOS")}});
  // Has to come before the track() calls, because the user id is written into an event when it is
  // queued.
  service.identify("sub-9");
  service.track("app_launched", AnalyticsProperties{{"cold_start", true}});
  service.track("view_shown", AnalyticsProperties{{"name", std::string("account")}});
  backend.enqueue("POST /track", {503, "", "text/plain", {}, {}});
  // The 503 answer makes flush() return false and put both events back in the queue.
  EXPECT_FALSE(service.flush());
  backend.setResponse("POST /track", {200, "1", "text/plain", {}, {}});
  EXPECT_TRUE(service.flush());
  // An empty queue returns true without sending a request, so the count below stays at two: the
  // refused post and its repeat.
  EXPECT_TRUE(service.flush());  // nothing left
  ASSERT_EQ(backend.count("POST /track"), 2);
  // The repeated request carries both events in the order they were tracked, so batch[0] is still
  // the launch event.
  auto batch = nlohmann::json::parse(backend.requests("POST /track").back().body);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0]["event"], "app_launched");
  EXPECT_EQ(batch[0]["properties"]["token"], "project-token");
  EXPECT_EQ(batch[0]["properties"]["distinct_id"], "sub-9");
  EXPECT_EQ(batch[0]["properties"]["platform"], "macOS");
  EXPECT_EQ(batch[1]["properties"]["name"], "account");

  for (int i = 0; i < 120; ++i) service.track("view_shown", std::nullopt);
  EXPECT_TRUE(service.flush());
  auto requests = backend.requests("POST /track");
  // Two requests came from the first part of the test, so the new batches have indexes 2, 3 and 4.
  ASSERT_EQ(requests.size(), 5u);  // 50 + 50 + 20
  EXPECT_EQ(nlohmann::json::parse(requests[2].body).size(), 50u);
  EXPECT_EQ(nlohmann::json::parse(requests[4].body).size(), 20u);
}

TEST(Analytics, CrashReporterAppendsBreadcrumbsToItsReportFile) {
  // Declared first, so it is in place before defaultFile() asks for the state directory and lasts
  // until the reporter is gone.
  testing::TemporaryHome home;
  auto file = LocalCrashReporter::defaultFile();
  LocalCrashReporter reporter(file);
  reporter.log("view_shown_account");
  reporter.recordError("auth", 2, "refresh failed");
  // An unreadable file becomes an empty string, so the checks below fail normally instead of
  // throwing.
  auto text = base::readFile(file).value_or("");
  // Each line starts with a timestamp that varies, so the match begins at its closing bracket; the
  // newline shows that nothing follows the text.
  EXPECT_NE(text.find("] view_shown_account\n"), std::string::npos);
  EXPECT_NE(text.find("] non-fatal auth 2: refresh failed\n"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::environment

#include "app/environment/step_count.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"

namespace quarnel::environment {
namespace {

// A step with `children`; with `embedded` set, a user-defined interaction embedding those steps.
model::ToolboxItemPtr step(model::ToolboxItems children = {}, std::optional<model::ToolboxItems> embedded = std::nullopt) {
  // Testing the optional rather than the list keeps two cases apart: no value makes a plain tap,
  // while an empty list still makes a user-defined interaction, one that embeds nothing.
  if (!embedded) return model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>(), std::move(children));
  auto userDefined = std::make_shared<model::UserDefinedInteraction>();
  userDefined->setEmbeddedItems(std::move(*embedded));
  return model::ToolboxItem::make("USER DEFINED", userDefined, std::move(children));
}

// Makes `count` separate steps side by side, without children; 0 gives an empty list.
model::ToolboxItems steps(std::size_t count) {
  model::ToolboxItems items;
  for (std::size_t i = 0; i < count; ++i) items.push_back(step());
  return items;
}

// Every step counts as one, including a user-defined step itself, and both its children and its
// embedded steps are added.
TEST(StepCount, CountsNestedAndEmbeddedStepsToAnyDepth) {
  EXPECT_EQ(totalStepCountOf({}), 0);
  EXPECT_EQ(totalStepCountOf({step({step(), step()})}), 3);
  // One user-defined step plus the four it embeds.
  EXPECT_EQ(totalStepCountOf({step({}, steps(4))}), 5);
  // With an empty embedded list the user-defined step still counts, as one.
  EXPECT_EQ(totalStepCountOf({step({}, model::ToolboxItems{})}), 1);
  // Mixes both kinds of nesting: a child that embeds a step which has a child of its own, so the
  // count has to switch between children and embedded steps on the way down.
  auto nested = step({step({}, model::ToolboxItems{step({step()})})});
  EXPECT_EQ(totalStepCountOf({nested}), 4);  // outer, child, embedded, embedded's child
  auto test = model::Test::make(base::Uuid::random(), "T", {nested, step()}, 0);
  // The four steps of the nested tree plus the single step next to it.
  EXPECT_EQ(totalStepCount(*test), 5);
}

}  // namespace
}  // namespace quarnel::environment
