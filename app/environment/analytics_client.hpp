// Product analytics and crash-report breadcrumbs. One shared AnalyticsClient hands events to
// the product-analytics service and mirrors each as a one-line breadcrumb in the crash
// reports; without a usable project token it stays off for the whole process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "app/environment/http_transport.hpp"

namespace quarnel::base {
class SerialQueue;
}

namespace quarnel::environment {

struct ApplicationBundle;

using AnalyticsValue = std::variant<std::string, std::int64_t, bool>;
using AnalyticsProperties = std::map<std::string, AnalyticsValue>;

#define QUARNEL_ANALYTICS_EVENTS(X)                                                                           \
  X(appLaunched, "app_launched") X(runtimeConfigFetched, "runtime_config_fetched")                            \
  X(signupStarted, "signup_started") X(signupFailed, "signup_failed")                                         \
  X(signupConfirmationResent, "signup_confirmation_resent") X(signupConfirmationFailed, "signup_confirmation_failed") \
  X(signupCompleted, "signup_completed") X(loginSucceeded, "login_succeeded") X(loginFailed, "login_failed")  \
  X(forgotPasswordStarted, "forgot_password_started") X(forgotPasswordCompleted, "forgot_password_completed") \
  X(permissionsGranted, "permissions_granted") X(minRequirementsSatisfied, "min_requirements_satisfied")      \
  X(projectCreated, "project_created") X(projectLoaded, "project_loaded") X(testCreated, "test_created")      \
  X(testDeleted, "test_deleted") X(templateSaved, "template_saved") X(testRunStarted, "test_run_started")     \
  X(testRunCompleted, "test_run_completed") X(suiteCreated, "suite_created")                                  \
  X(scheduleCreated, "schedule_created") X(testImported, "test_imported")                                     \
  X(selfHealingTriggered, "self_healing_triggered") X(loggedOut, "logged_out")                                \
  X(permissionRequested, "permission_requested") X(minRequirementActionTaken, "min_requirement_action_taken") \
  X(viewShown, "view_shown") X(errorOccurred, "error_occurred")

#define QUARNEL_ANALYTICS_EVENT_CASE(name, raw) name,
enum class AnalyticsEvent { QUARNEL_ANALYTICS_EVENTS(QUARNEL_ANALYTICS_EVENT_CASE) };
#undef QUARNEL_ANALYTICS_EVENT_CASE

std::string_view rawValue(AnalyticsEvent event);
std::optional<AnalyticsEvent> analyticsEventFromRawValue(std::string_view raw);

namespace ViewName {
inline constexpr std::string_view account = "account", suiteManagement = "suite_management",
                                  costDashboard = "cost_dashboard", testAnalytics = "test_analytics",
                                  aggregateAnalytics = "aggregate_analytics", suiteAnalytics = "suite_analytics",
                                  scheduler = "scheduler", projectSettings = "project_settings",
                                  permissionsGate = "permissions_gate", minRequirementsGate = "min_requirements_gate",
                                  appUpdateBlocker = "app_update_blocker";
}
namespace ErrorArea {
inline constexpr std::string_view inference = "inference", auth = "auth", projectLoad = "project_load",
                                  cloudsync = "cloudsync", platform = "platform";
}

// The super property "platform": the operating system the program runs on.
#ifdef __APPLE__
inline constexpr std::string_view kAnalyticsPlatform = "macOS";
#else
inline constexpr std::string_view kAnalyticsPlatform = "Linux";
#endif

// User-defaults flags that make "permissions_granted" and "min_requirements_satisfied" fire
// once ever; their senders set them even while analytics is off.
inline constexpr std::string_view kHasFiredPermissionsGrantedKey = "Quarnel.Analytics.HasFiredPermissionsGranted";
inline constexpr std::string_view kHasFiredMinRequirementsSatisfiedKey =
    "Quarnel.Analytics.HasFiredMinRequirementsSatisfied";

// The product-analytics service as the client sees it.
class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  virtual void initialize(const std::string& token, std::chrono::seconds flushInterval) = 0;
  virtual void registerSuperProperties(const AnalyticsProperties& properties) = 0;
  virtual void track(const std::string& event, const std::optional<AnalyticsProperties>& properties) = 0;
  virtual void identify(const std::string& userId) = 0;
  virtual void reset() = 0;
};

// The crash-reporting service: breadcrumb lines, the reports' user, non-fatal errors.
class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  virtual void log(const std::string& line) = 0;
  virtual void setUserId(const std::string& userId) = 0;
  virtual void recordError(const std::string& domain, std::int64_t code, const std::string& description) = 0;
};

// Batches events and posts them as a JSON array of {"event", "properties"} objects (the
// service's public ingestion format) to a configurable endpoint, every flush interval and on
// flush(), at most 50 events a request. A failed post keeps its batch, in order, for the
// next flush.
class HttpAnalyticsService final : public AnalyticsService {
 public:
  static constexpr std::string_view kDefaultEndpoint = "https://api.mixpanel.com/track";
  HttpAnalyticsService(std::string endpoint, std::shared_ptr<HttpTransport> transport, bool startFlushTimer = true);
  ~HttpAnalyticsService() override;

  void initialize(const std::string& token, std::chrono::seconds flushInterval) override;
  void registerSuperProperties(const AnalyticsProperties& properties) override;
  void track(const std::string& event, const std::optional<AnalyticsProperties>& properties) override;
  void identify(const std::string& userId) override;
  void reset() override;
  // Sends what is queued; true when nothing is left queued.
  bool flush();

 private:
  void scheduleFlush();

  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<base::SerialQueue> timer_;  // flushes every interval; none when not started
};

// Breadcrumbs and non-fatal errors appended, one line each, to a local report file.
class LocalCrashReporter final : public CrashReporter {
 public:
  explicit LocalCrashReporter(std::filesystem::path file);
  // $XDG_STATE_HOME/Quarnel/crash-reports/report.log
  static std::filesystem::path defaultFile();
  void log(const std::string& line) override;
  void setUserId(const std::string& userId) override;
  void recordError(const std::string& domain, std::int64_t code, const std::string& description) override;

 private:
  void append(const std::string& text);
  std::mutex mutex_;
  std::filesystem::path file_;
};

class AnalyticsClient {
 public:

  // Configures the client from the bundle's "MIXPANEL_TOKEN" once; later calls do nothing.
  void start(const ApplicationBundle& bundle, std::shared_ptr<AnalyticsService> service,
             std::shared_ptr<CrashReporter> crashReporter);
  bool initialized() const;

  void track(AnalyticsEvent event, const std::optional<AnalyticsProperties>& properties = std::nullopt);
  void trackError(std::string_view area, std::string_view code);
  void trackView(std::string_view name);
  void identify(const std::string& userId);
  void reset();
  void logBreadcrumb(AnalyticsEvent event, const std::optional<AnalyticsProperties>& properties);

  static std::string appVersionString(const ApplicationBundle& bundle);
  static std::string breadcrumbText(AnalyticsEvent event, const std::optional<AnalyticsProperties>& properties);

  // A fresh, stopped client (tests).
  AnalyticsClient() = default;

 private:
  mutable std::mutex mutex_;
  bool initialized_ = false;
  std::shared_ptr<AnalyticsService> service_;
  std::shared_ptr<CrashReporter> crashReporter_;
};

// The build number rule of the application shell: the last dot-separated part as a decimal
// integer, else the whole text (optionally signed), else 0.
std::int64_t parseBuild(std::string_view text);

}  // namespace quarnel::environment
