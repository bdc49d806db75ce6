// The runtime configuration: a small document per environment that steers running copies of
// the application (prompt-pack overrides, an update notice, an outage notice). The client
// serves the last good copy, loads it from a cache file at start, fetches at start and every
// 60 seconds, stores each adopted body byte for byte, and reports adoptions and the first
// failure of each failure streak to analytics. A document that breaks any rule is refused
// whole and nothing of it is used or cached.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/environment/http_transport.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"

namespace quarnel::environment {

class AnalyticsClient;

struct KillSwitchEntry {
  std::string safePackVersion, reason;
  bool operator==(const KillSwitchEntry&) const = default;
};
struct ExperimentEntry {
  std::string name, packVersion;
  double bucketPercent = 0;
  std::optional<std::vector<std::string>> selectors;
  bool operator==(const ExperimentEntry&) const = default;
};
struct RuntimeConfigOverrides {
  std::map<std::string, KillSwitchEntry> killSwitches;
  std::map<std::string, std::map<std::string, std::string>> promotions;
  std::vector<ExperimentEntry> experiments;
  bool operator==(const RuntimeConfigOverrides&) const = default;
};
enum class AppUpdateSeverity { informational, recommended, forced };
struct AppUpdateInfo {
  std::string latestVersion;
  std::int64_t latestBuild = 0;
  std::string minVersion;
  AppUpdateSeverity severity = AppUpdateSeverity::informational;
  std::string downloadUrl;
  std::optional<std::string> releaseNotes, releaseNotesUrl;
  bool operator==(const AppUpdateInfo&) const = default;
};
struct OutageInfo {
  std::optional<std::string> title;
  std::string message;
  bool operator==(const OutageInfo&) const = default;
};
struct RuntimeConfigPayload {
  std::int64_t schemaVersion = 0;
  std::string lastUpdated, updatedBy;
  RuntimeConfigOverrides overrides;
  std::optional<AppUpdateInfo> appUpdate;
  std::optional<OutageInfo> outage;
  bool operator==(const RuntimeConfigPayload&) const = default;

  // Throws quarnel::Error naming the first rule the text breaks.
  static RuntimeConfigPayload decode(std::string_view bytes);
};

class RuntimeConfigError : public Error {
 public:
  static RuntimeConfigError badStatus(std::int64_t status) { return RuntimeConfigError("HTTP " + std::to_string(status)); }
  static RuntimeConfigError notHTTP() { return RuntimeConfigError("Non-HTTP response"); }

 private:
  explicit RuntimeConfigError(const std::string& text) : Error(text) {}
};

class RuntimeConfigClient : public std::enable_shared_from_this<RuntimeConfigClient> {
 public:
  struct Options {
    std::optional<std::filesystem::path> cacheDirectoryOverride;
    std::shared_ptr<HttpTransport> transport;  // required
    std::shared_ptr<base::Clock> clock;        // required: the refresh loop sleeps on it
    AnalyticsClient* analytics = nullptr;      // required
    double refreshInterval = 60;
    double fetchTimeout = 5;
  };

  // Throws Error when the transport, the clock or the analytics client is missing.
  static std::shared_ptr<RuntimeConfigClient> create(Options options);
  ~RuntimeConfigClient();

  // Once per client: cache load, first fetch, then the 60-second loop on a thread of its own.
  void start();
  void refresh();
  std::optional<RuntimeConfigPayload> currentPayload() const;
  std::optional<std::string> lastError() const;
  // Ends the refresh loop (the shared client's loop runs until the process ends).
  void stop();

  std::optional<std::filesystem::path> cacheFileURL() const;

 private:
  explicit RuntimeConfigClient(Options options);
  void hydrateFromDisk();
  void persist(const std::string& bytes);
  void reportAdopted(const RuntimeConfigPayload& payload);
  void reportFailure(const std::string& text);
  AnalyticsClient& analytics() const;

  Options options_;
  mutable std::mutex mutex_;
  std::mutex adoptionMutex_;  // taken before mutex_, never after it
  std::optional<RuntimeConfigPayload> current_;
  std::optional<std::string> lastError_;
  bool hasStarted_ = false;
  std::optional<std::string> lastReportedConfigStamp_;
  bool hasReportedCurrentFailure_ = false;
  base::CancellationToken loopCancel_;
  std::thread loop_;
};

}  // namespace quarnel::environment
