/*
 * Fetches the runtime configuration, decodes it strictly and keeps the last good payload in memory
 * and on disk. Bytes from the transport or the cache file go through RuntimeConfigPayload::decode,
 * and only a document that decodes as a whole replaces current_. start() reads the cache file,
 * refreshes once on the calling thread and leaves later refreshes to a background thread. mutex_
 * guards the payload, the last error and the reporting state and is not held during a fetch;
 * adoptionMutex_ is taken before it, never after. A failed fetch ends in lastError_, a log line
 * and possibly an analytics event, not in an exception.
 */
#include "app/environment/runtime_config.hpp"

#include <nlohmann/json.hpp>

#include "app/environment/analytics_client.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/quarnel_config.hpp"
#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::environment {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The document's error texts over core's readers: "runtime configuration <path>: <fault>", a
// null where a value belongs read as a missing key.
struct RuntimeConfigWording {
  static std::string fault(const std::string& path, const std::string& what) {
    return "runtime configuration " + path + ": " + what;
  }
  static std::string kindMismatch(const std::string& path, std::string_view kind) {
    // A kind name without a branch of its own reads "expected an object", so a new kind needs a
    // branch here or its message will mislead.
    return fault(path, kind == "String"       ? "expected a string"
                       : kind == integerKind  ? "expected an integer"
                       : kind == "Double"     ? "expected a number"
                       : kind == "Array"      ? "expected an array"
                                              : "expected an object");
  }
  // A number that does not fit gets the same text as a value of the wrong type: "expected an
  // integer".
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
  static std::string missingKey(const std::string& keyPath, std::string_view /*key*/) {
    return fault(keyPath, "required key is missing");
  }
  static constexpr std::string_view integerKind = "Int";
  static constexpr bool recordsMustBeObjects = true;
  static constexpr bool nullIsMissing = true;
};

// For faults found in this file itself, such as a bad address or an unknown severity. The path
// goes into the exception on its own as well as inside the text.
[[noreturn]] void refuse(const std::string& path, const std::string& what) {
  throw core::DecodingError(path, RuntimeConfigWording::fault(path, what));
}

template <class T>
T required(const json& object, const char* key, const std::string& path) {
  return core::wire::get<T, RuntimeConfigWording>(object, key, path);
}

template <class T>
std::optional<T> optional(const json& object, const char* key, const std::string& path) {
  return core::wire::getOptional<T, RuntimeConfigWording>(object, key, path);
}

template <class T>
T as(const json& value, const std::string& path) {
  return core::wire::decode<T, RuntimeConfigWording>(value, path);
}

const json& object(const json& value, const std::string& path) {
  return core::wire::requireObject<RuntimeConfigWording>(value, path);
}

// Checks the type first and then the syntax. The text is returned as it came, not in a normalised
// form.
std::string url(const json& value, const std::string& path) {
  auto result = as<std::string>(value, path);
  if (!parseUrl(result)) refuse(path, "not a valid URL");
  return result;
}

// Each of the three sections may be absent and then leaves its container empty. A fault inside a
// present section throws, which discards the whole document, so no caller sees half-read
// overrides.
RuntimeConfigOverrides decodeOverrides(const json& value) {
  RuntimeConfigOverrides overrides;
  const auto& o = object(value, "overrides");
  if (const json* switches = core::wire::presentMember(o, "killSwitches")) {
    for (const auto& [name, entry] : object(*switches, "overrides.killSwitches").items()) {
      // The entry's name becomes part of the path, so a fault in a switch called "alpha" is
      // reported under "overrides.killSwitches.alpha".
      auto path = "overrides.killSwitches." + name;
      object(entry, path + ".");
      overrides.killSwitches[name] = {required<std::string>(entry, "safePackVersion", path),
                                      required<std::string>(entry, "reason", path)};
    }
  }
  if (const json* promotions = core::wire::presentMember(o, "promotions")) {
    for (const auto& [name, entry] : object(*promotions, "overrides.promotions").items())
      overrides.promotions[name] = as<std::map<std::string, std::string>>(entry, "overrides.promotions." + name);
  }
  if (const json* experiments = core::wire::presentMember(o, "experiments")) {
    if (!experiments->is_array()) core::wire::typeMismatch<RuntimeConfigWording>("overrides.experiments", "Array");
    // The entries' paths name the list, not the index.
    const std::string path = "overrides.experiments[]";
    for (const auto& entry : *experiments) {
      object(entry, path + ".");
      ExperimentEntry experiment{required<std::string>(entry, "name", path), required<std::string>(entry, "packVersion", path),
                                 required<double>(entry, "bucketPercent", path), {}};
      if (const json* selectors = core::wire::presentMember(entry, "selectors")) {
        if (!selectors->is_array()) core::wire::typeMismatch<RuntimeConfigWording>(path + ".selectors", "Array");
        // Done before the loop to keep an empty list apart from a missing one: [] gives an
        // engaged, empty list, while an absent key leaves the optional unset.
        experiment.selectors.emplace();
        for (const auto& selector : *selectors) experiment.selectors->push_back(as<std::string>(selector, path + ".selectors[]"));
      }
      overrides.experiments.push_back(std::move(experiment));
    }
  }
  return overrides;
}

AppUpdateInfo decodeAppUpdate(const json& value) {
  const std::string path = "appUpdate";
  object(value, path);
  AppUpdateInfo info;
  info.latestVersion = required<std::string>(value, "latestVersion", path);
  info.latestBuild = required<std::int64_t>(value, "latestBuild", path);
  info.minVersion = required<std::string>(value, "minVersion", path);
  auto severity = required<std::string>(value, "severity", path);
  if (severity == "informational") info.severity = AppUpdateSeverity::informational;
  else if (severity == "recommended") info.severity = AppUpdateSeverity::recommended;
  else if (severity == "forced") info.severity = AppUpdateSeverity::forced;
  else refuse(path + ".severity", "unknown severity '" + severity + "'");
  // Taken as raw json so that url() does the type check itself and reports it under the full path.
  info.downloadUrl = url(required<json>(value, "downloadUrl", path), path + ".downloadUrl");
  info.releaseNotes = optional<std::string>(value, "releaseNotes", path);
  if (const json* notes = core::wire::presentMember(value, "releaseNotesUrl"))
    info.releaseNotesUrl = url(*notes, path + ".releaseNotesUrl");
  return info;
}

void diagnostic(base::LogLevel level, std::string_view sign, const std::string& message) {
  base::logMessage(level, base::LogTag::Auth, std::string(sign) + message);
}

}  // namespace

// The root is checked first because the field readers work on an object. appUpdate and outage are
// optional, but once present they must be complete: an outage without a message refuses the entire
// document.
RuntimeConfigPayload RuntimeConfigPayload::decode(std::string_view bytes) {
  auto document = base::parseJson(bytes);
  object(document, "document");
  RuntimeConfigPayload payload;
  payload.schemaVersion = required<std::int64_t>(document, "schemaVersion", "");
  payload.lastUpdated = required<std::string>(document, "lastUpdated", "");
  payload.updatedBy = required<std::string>(document, "updatedBy", "");
  payload.overrides = decodeOverrides(required<json>(document, "overrides", ""));
  if (const json* update = core::wire::presentMember(document, "appUpdate")) payload.appUpdate = decodeAppUpdate(*update);
  if (const json* outage = core::wire::presentMember(document, "outage")) {
    object(*outage, "outage");
    payload.outage = OutageInfo{optional<std::string>(*outage, "title", "outage"),
                                required<std::string>(*outage, "message", "outage")};
  }
  return payload;
}

// The checks read options_, since the parameter has already been moved from. A missing
// collaborator throws here, so the later code can use the pointers without checking them.
RuntimeConfigClient::RuntimeConfigClient(Options options) : options_(std::move(options)) {
  if (!options_.transport) throw Error("RuntimeConfigClient needs an HTTP transport");
  if (!options_.clock) throw Error("RuntimeConfigClient needs a clock");
  if (!options_.analytics) throw Error("RuntimeConfigClient needs an analytics client");
}

// Cancelling comes first, or join() could wait out a whole refresh interval. This may run on the
// loop's own thread: if every other owner lets go during a refresh, the loop's local pointer is
// the last one.
RuntimeConfigClient::~RuntimeConfigClient() {
  loopCancel_.cancel();
  if (!loop_.joinable()) return;
  // The loop may hold the last reference for a moment; it cannot join itself. Detached then, it
  // touches only its own captures and ends at the cancelled check.
  if (loop_.get_id() == std::this_thread::get_id()) {
    loop_.detach();
  } else {
    loop_.join();
  }
}

// The client must be owned by a shared_ptr, because start() calls weak_from_this(). Without an
// owner that pointer would be expired and the loop would end at once.
std::shared_ptr<RuntimeConfigClient> RuntimeConfigClient::create(Options options) {
  return std::shared_ptr<RuntimeConfigClient>(new RuntimeConfigClient(std::move(options)));
}

AnalyticsClient& RuntimeConfigClient::analytics() const {
  return *options_.analytics;
}

// Empty only if there is no override and the support directory cannot be determined. A failure to
// create the folder is ignored here and surfaces later, when persist() cannot write and logs it.
std::optional<fs::path> RuntimeConfigClient::cacheFileURL() const {
  fs::path folder;
  if (options_.cacheDirectoryOverride) {
    folder = *options_.cacheDirectoryOverride;
  } else {
    try {
      folder = base::userApplicationSupportDirectory() / "Quarnel" / "RuntimeConfig";
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder / "runtime-config.json";
}

void RuntimeConfigClient::start() {
  {
    std::lock_guard lock(mutex_);
    // Set and tested under one lock, so of two concurrent calls only one goes on. The lock ends
    // before the next steps because both of them take mutex_ themselves.
    if (hasStarted_) return;
    hasStarted_ = true;
  }
  // The disk comes first so that a failed fetch still leaves a payload to work with. In the
  // reverse order an old file could replace a newer fetched payload that had failed to persist.
  hydrateFromDisk();
  refresh();
  // The thread holds a weak pointer only; a strong one would keep the client alive and its
  // destructor would never run. It is locked just for the length of one refresh.
  std::weak_ptr<RuntimeConfigClient> weak = weak_from_this();
  auto clock = options_.clock;
  auto cancel = loopCancel_;
  auto interval = std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(options_.refreshInterval));
  std::lock_guard lock(mutex_);
  loop_ = std::thread([weak, clock, cancel, interval] {
    while (!cancel.isCancelled() && !weak.expired()) {
      (void)clock->sleepFor(interval, cancel);  // cut short only by cancellation
      if (cancel.isCancelled()) return;
      auto client = weak.lock();
      if (!client) return;
      client->refresh();
    }
  });
}

// Does not wait for the thread, so a refresh under way still finishes. hasStarted_ stays set, so a
// later start() does nothing.
void RuntimeConfigClient::stop() { loopCancel_.cancel(); }

std::optional<RuntimeConfigPayload> RuntimeConfigClient::currentPayload() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::optional<std::string> RuntimeConfigClient::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

// A missing file is normal and passes silently; an unreadable or undecodable one is logged and
// ignored. The report stamp is left alone, so the first fetched payload is reported even if it
// equals the cached one.
void RuntimeConfigClient::hydrateFromDisk() {
  auto file = cacheFileURL();
  if (!file) return;
  std::error_code error;
  if (!fs::exists(*file, error)) return;
  try {
    auto bytes = base::readFile(*file);
    if (!bytes) throw Error("the file cannot be read");
    auto payload = RuntimeConfigPayload::decode(*bytes);
    std::lock_guard lock(mutex_);
    current_ = payload;
    diagnostic(base::LogLevel::info, kInfoSign, "RuntimeConfig: hydrated from disk (lastUpdated=" + payload.lastUpdated + ")");
  } catch (const std::exception& failure) {
    diagnostic(base::LogLevel::warn, kWarningSign,
               std::string("RuntimeConfig: disk hydrate failed (") + failure.what() + "); ignoring.");
  }
}

// Stores the response as received, not the decoded payload, so the file goes through the same
// decode at the next start and keeps fields that decode does not read.
void RuntimeConfigClient::persist(const std::string& bytes) {
  auto file = cacheFileURL();
  if (!file) return;
  try {
    base::writeFileAtomically(*file, bytes);
  } catch (const std::exception& failure) {
    diagnostic(base::LogLevel::warn, kWarningSign,
               std::string("RuntimeConfig: failed to persist (") + failure.what() + "); will retry next refresh.");
  }
}

void RuntimeConfigClient::refresh() {
  auto address = QuarnelConfig::runtimeConfigUrl();
  // Without an address there is only lastError_: no log line, no event and no change to the
  // payload.
  if (!address) {
    std::lock_guard lock(mutex_);
    lastError_ = "no RuntimeConfig URL configured";
    return;
  }
  HttpRequest request;
  request.url = *address;
  request.method = "GET";
  request.timeout = std::chrono::duration<double>(options_.fetchTimeout);
  request.reloadIgnoringLocalCache = true;
  request.headers.set("Accept", "application/json");
  std::string failure;
  try {
    auto response = options_.transport->send(request);
    // A 304 lies outside 200 to 299 and so counts as a failure, like any other status beyond that
    // range.
    if (response.statusCode < 200 || response.statusCode > 299) throw RuntimeConfigError::badStatus(response.statusCode);
    auto payload = RuntimeConfigPayload::decode(response.body);
    // Adopting is one step: overlapping refreshes must not leave the cache file holding an
    // earlier answer than the payload held in memory.
    std::lock_guard adopting(adoptionMutex_);
    {
      std::lock_guard lock(mutex_);
      current_ = payload;
      lastError_.reset();
    }
    // Still under adoptionMutex_ but after mutex_ is released, so readers of the payload do not
    // wait for the disk.
    persist(response.body);
    diagnostic(base::LogLevel::info, kInfoSign, "RuntimeConfig: loaded payload lastUpdated=" + payload.lastUpdated);
    reportAdopted(payload);
    return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  {
    // current_ is not touched on this path, so callers go on with the last good payload while
    // lastError() tells why it is old.
    std::lock_guard lock(mutex_);
    lastError_ = failure;
  }
  diagnostic(base::LogLevel::warn, kWarningSign, "RuntimeConfig: fetch failed (" + failure + "); keeping last-good.");
  reportFailure(failure);
}

// Sends one event per change of lastUpdated: stamps A, A, B give two events. The failure flag is
// cleared before that comparison, so a recovery to an unchanged payload still lets the next
// failure be reported. It takes mutex_, which the caller must not hold.
void RuntimeConfigClient::reportAdopted(const RuntimeConfigPayload& payload) {
  {
    std::lock_guard lock(mutex_);
    hasReportedCurrentFailure_ = false;
    if (lastReportedConfigStamp_ == payload.lastUpdated) return;
    lastReportedConfigStamp_ = payload.lastUpdated;
  }
  analytics().track(AnalyticsEvent::runtimeConfigFetched,
                    AnalyticsProperties{{"outcome", std::string("adopted")}, {"config_last_updated", payload.lastUpdated}});
}

// Reports the first failure of a run only. Fail, fail, success, fail gives two events, because
// reportAdopted() resets the flag in between.
void RuntimeConfigClient::reportFailure(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (hasReportedCurrentFailure_) return;
    hasReportedCurrentFailure_ = true;
  }
  analytics().track(AnalyticsEvent::runtimeConfigFetched,
                    AnalyticsProperties{{"outcome", std::string("failed")}, {"error_kind", text}});
}

}  // namespace quarnel::environment
