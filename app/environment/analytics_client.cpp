/*
 * Queues product events, posts them in batches over HTTP and writes a matching one-line breadcrumb
 * to a crash log. A call to AnalyticsClient::track passes first to the service, which in the HTTP
 * case just adds to a queue, and then to the crash reporter; a later flush(), run by the timer or
 * called directly, empties that queue. start() has to succeed first, because until then the client
 * drops what it is given. The client and the HTTP service each guard their state with a mutex of
 * their own, and the network post runs with that mutex released.
 */
#include "app/environment/analytics_client.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/environment/quarnel_config.hpp"
#include "base/data_roots.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"

namespace quarnel::environment {
using nlohmann::json;

namespace {
#define QUARNEL_ANALYTICS_EVENT_RAW(name, raw) std::string_view{raw},
// Built from the same list as the enum, in the same order, so an enumerator's value is its index
// here. Giving an enumerator an explicit value would break rawValue() and its inverse.
constexpr std::string_view kEventNames[] = {QUARNEL_ANALYTICS_EVENTS(QUARNEL_ANALYTICS_EVENT_RAW)};
#undef QUARNEL_ANALYTICS_EVENT_RAW

// An optional sign, then decimal digits and nothing else.
std::optional<std::int64_t> readDecimal(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so the plus is removed by hand. The check
  // that follows rejects "+-5", which would otherwise be read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Fails on overflow of 64 bits as well as on text left over after the digits, so "12a" gives no
  // value rather than 12.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string plainText(const AnalyticsValue& value) {
  if (auto text = std::get_if<std::string>(&value)) return *text;
  if (auto number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::get<bool>(value) ? "true" : "false";
}

// The first 40 characters, then spaces become underscores. A character is what a reader
// sees as one (a letter with its accents, a flag), so a cut never splits one apart.
std::string clean(const std::string& text) {
  std::string cut(base::firstGraphemes(text, 40));
  std::ranges::replace(cut, ' ', '_');
  return cut;
}

// Keeps each value's own JSON type, so 7 is sent as a number and true as a boolean, whereas
// plainText() turns both into text for breadcrumbs.
json toJson(const AnalyticsValue& value) {
  if (auto text = std::get_if<std::string>(&value)) return *text;
  if (auto number = std::get_if<std::int64_t>(&value)) return *number;
  return std::get<bool>(value);
}
}  // namespace

std::string_view rawValue(AnalyticsEvent event) { return kEventNames[static_cast<std::size_t>(event)]; }

// Searches the table for an exact, case-sensitive match: "login_failed" is found, "Login_failed"
// gives nullopt.
std::optional<AnalyticsEvent> analyticsEventFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < std::size(kEventNames); ++i) {
    if (kEventNames[i] == raw) return static_cast<AnalyticsEvent>(i);
  }
  return std::nullopt;
}

// Walks the dot-separated pieces and remembers the last one that is not empty. "1.2.45" gives 45
// and "7." gives 7, because the empty piece after the dot is passed over; "1.x" gives 0, since
// neither "x" nor the whole text is a number.
std::int64_t parseBuild(std::string_view text) {
  std::string_view last;
  for (std::string_view rest = text; !rest.empty();) {
    auto dot = rest.find('.');
    if (auto piece = rest.substr(0, dot); !piece.empty()) last = piece;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (!last.empty()) {
    if (auto value = readDecimal(last)) return *value;
  }
  return readDecimal(text).value_or(0);
}

// ---- HttpAnalyticsService ----

struct HttpAnalyticsService::State {
  // Guards the fields below, which callers and the flush timer may use from different threads.
  std::mutex mutex;
  bool stopping = false;
  std::string endpoint;
  std::shared_ptr<HttpTransport> transport;
  std::string token;
  std::chrono::seconds flushInterval{60};
  json superProperties = json::object();
  // A random id stands in until identify() sets a user, so events tracked before that still share
  // one id.
  std::string distinctId = base::Uuid::random().string();
  std::vector<json> queue;
};

HttpAnalyticsService::HttpAnalyticsService(std::string endpoint, std::shared_ptr<HttpTransport> transport,
                                           bool startFlushTimer)
    : state_(std::make_shared<State>()) {
  state_->endpoint = std::move(endpoint);
  state_->transport = std::move(transport);
  // Without the timer, timer_ stays null and events leave only when flush() is called.
  if (!startFlushTimer) return;
  // The wait between flushes holds no thread: a queue that borrows one only while it sends.
  timer_ = std::make_unique<base::SerialQueue>("analytics");
  scheduleFlush();
}

void HttpAnalyticsService::scheduleFlush() {
  std::chrono::seconds interval;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    interval = state_->flushInterval;  // read afresh each time: initialize() may change it
  }
  // The next wait is posted only after flush() returns, so timed flushes never overlap and the
  // interval runs from the end of one to the start of the next. An interval changed by
  // initialize() applies from the next wait, not the one already running.
  timer_->postAfter(interval, [this] {
    flush();
    scheduleFlush();
  });
}

HttpAnalyticsService::~HttpAnalyticsService() {
  {
    std::lock_guard lock(state_->mutex);
    // Set before the timer goes, so a flush that finishes later finds it in scheduleFlush() and
    // posts nothing more. The lock is released before the reset below, because a flush in progress
    // needs the same mutex and the reset waits for that flush.
    state_->stopping = true;
  }
  timer_.reset();  // drops the next flush and waits for one in progress, which still reads `this`
}

void HttpAnalyticsService::initialize(const std::string& token, std::chrono::seconds flushInterval) {
  std::lock_guard lock(state_->mutex);
  state_->token = token;
  state_->flushInterval = flushInterval;
}

void HttpAnalyticsService::registerSuperProperties(const AnalyticsProperties& properties) {
  std::lock_guard lock(state_->mutex);
  // Adds to what is already registered; a key given again takes the new value.
  for (const auto& [key, value] : properties) state_->superProperties[key] = toJson(value);
}

void HttpAnalyticsService::track(const std::string& event, const std::optional<AnalyticsProperties>& properties) {
  std::lock_guard lock(state_->mutex);
  // The layers go on in order of precedence: super properties, then the event's own, which replace
  // them on an equal key, then the four reserved keys, which a caller therefore cannot override.
  // Token and user are fixed here, when the event is queued, so a later identify() or reset()
  // leaves queued events unchanged.
  json props = state_->superProperties;
  if (properties) {
    for (const auto& [key, value] : *properties) props[key] = toJson(value);
  }
  props["token"] = state_->token;
  props["distinct_id"] = state_->distinctId;
  props["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  props["$insert_id"] = base::Uuid::random().string();
  state_->queue.push_back(json{{"event", event}, {"properties", std::move(props)}});
}

void HttpAnalyticsService::identify(const std::string& userId) {
  std::lock_guard lock(state_->mutex);
  state_->distinctId = userId;
}

// Starts a new anonymous id, so events after a logout are not tied to the previous user. Super
// properties, the token and the queue are kept.
void HttpAnalyticsService::reset() {
  std::lock_guard lock(state_->mutex);
  state_->distinctId = base::Uuid::random().string();
}

bool HttpAnalyticsService::flush() {
  // The ingestion endpoint takes at most 50 events a request; send batches in order and
  // stop at the first refusal, keeping it and everything after it for the next flush.
  constexpr std::size_t kMaxBatch = 50;
  while (true) {
    std::vector<json> batch;
    HttpRequest request;
    std::shared_ptr<HttpTransport> transport;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->queue.empty()) return true;
      auto end = state_->queue.begin() + static_cast<std::ptrdiff_t>(std::min(kMaxBatch, state_->queue.size()));
      batch.assign(state_->queue.begin(), end);
      // The batch leaves the queue before it is sent, so track() can go on adding events during a
      // post that may last up to 30 seconds.
      state_->queue.erase(state_->queue.begin(), end);
      request.url = state_->endpoint;
      transport = state_->transport;
    }
    request.method = "POST";
    request.timeout = std::chrono::duration<double>(30.0);
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Accept", "text/plain");
    // The parentheses matter: json{batch} would wrap the array in a second one.
    request.body = base::writeJson(json(batch));
    bool delivered = false;
    try {
      auto response = transport->send(request);
      delivered = response.statusCode >= 200 && response.statusCode < 300;
    } catch (const std::exception&) {
      // An exception from the transport counts as a refusal, just like a status outside 200 to
      // 299.
      delivered = false;
    }
    if (delivered) continue;
    std::lock_guard lock(state_->mutex);
    // Goes back at the front, ahead of events tracked during the post, so the order holds. With
    // 120 queued and the second post refused, events 51 to 120 remain.
    state_->queue.insert(state_->queue.begin(), batch.begin(), batch.end());
    return false;
  }
}

// ---- LocalCrashReporter ----

LocalCrashReporter::LocalCrashReporter(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path LocalCrashReporter::defaultFile() {
  return base::userStateDirectory() / "Quarnel" / "crash-reports" / "report.log";
}

// The lock keeps lines from different threads whole. The file is opened and closed for each line,
// so nothing waits in a buffer between calls. If the directory or file cannot be opened, the line
// is dropped without an exception.
void LocalCrashReporter::append(const std::string& text) {
  std::lock_guard lock(mutex_);
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  out << "[" << base::formatIso8601(std::chrono::system_clock::now()) << "] " << text << "\n";
}

void LocalCrashReporter::log(const std::string& line) { append(line); }
void LocalCrashReporter::setUserId(const std::string& userId) { append("user " + userId); }
void LocalCrashReporter::recordError(const std::string& domain, std::int64_t code, const std::string& description) {
  append("non-fatal " + domain + " " + std::to_string(code) + ": " + description);
}

// ---- AnalyticsClient ----

std::string AnalyticsClient::appVersionString(const ApplicationBundle& bundle) {
  auto version = bundle.info("CFBundleShortVersionString").value_or("0.0.0");
  auto build = parseBuild(bundle.info("CFBundleVersion").value_or("0"));
  return version + " (" + std::to_string(build) + ")";
}

void AnalyticsClient::start(const ApplicationBundle& bundle, std::shared_ptr<AnalyticsService> service,
                            std::shared_ptr<CrashReporter> crashReporter) {
  std::string version;
  {
    std::lock_guard lock(mutex_);
    if (initialized_) return;
    auto token = bundle.info("MIXPANEL_TOKEN");
    if (!token || token->empty() || token->starts_with("TODO_") || !service) return;
    // Runs under mutex_, which is not recursive, so the service must not call back into this
    // client from here.
    service->initialize(*token, std::chrono::seconds(60));
    version = appVersionString(bundle);
    service->registerSuperProperties({{"app_version", version}, {"platform", std::string(kAnalyticsPlatform)}});
    service_ = std::move(service);
    crashReporter_ = std::move(crashReporter);
    initialized_ = true;
  }
  base::logMessage(base::LogLevel::info, base::LogTag::Auth,
            std::string(kInfoSign) + "[Analytics] Mixpanel initialized (version=" + version + ")");
}

bool AnalyticsClient::initialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

void AnalyticsClient::track(AnalyticsEvent event, const std::optional<AnalyticsProperties>& properties) {
  std::shared_ptr<AnalyticsService> service;
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) return;
    service = service_;
  }
  // Called on a copied pointer with the lock released; logBreadcrumb() takes the same mutex and
  // would deadlock otherwise.
  service->track(std::string(rawValue(event)), properties);
  logBreadcrumb(event, properties);
}

void AnalyticsClient::trackError(std::string_view area, std::string_view code) {
  track(AnalyticsEvent::errorOccurred, AnalyticsProperties{{"area", std::string(area)}, {"code", std::string(code)}});
}

void AnalyticsClient::trackView(std::string_view name) {
  track(AnalyticsEvent::viewShown, AnalyticsProperties{{"name", std::string(name)}});
}

void AnalyticsClient::identify(const std::string& userId) {
  std::lock_guard lock(mutex_);
  if (!initialized_) return;
  // The lock is held across both calls, so a concurrent reset() cannot leave the service and the
  // crash reporter with different users.
  service_->identify(userId);
  if (crashReporter_) crashReporter_->setUserId(userId);
}

void AnalyticsClient::reset() {
  std::lock_guard lock(mutex_);
  if (!initialized_) return;
  service_->reset();
  if (crashReporter_) crashReporter_->setUserId("");
}

std::string AnalyticsClient::breadcrumbText(AnalyticsEvent event, const std::optional<AnalyticsProperties>& properties) {
  std::string text(rawValue(event));
  AnalyticsProperties bag = properties.value_or(AnalyticsProperties{});
  // A view's name goes straight after the event and leaves the bag so that it is not added twice.
  // With name "cost dashboard" and a = true the result is "view_shown_cost_dashboard_true"; key
  // order alone would put "true" first. A name that is not a string stays in the bag.
  if (event == AnalyticsEvent::viewShown) {
    auto name = bag.find("name");
    if (name != bag.end() && std::holds_alternative<std::string>(name->second)) {
      text += "_" + clean(std::get<std::string>(name->second));
      bag.erase(name);
    }
  }
  for (const auto& [key, value] : bag) text += "_" + clean(plainText(value));  // std::map: sorted by key
  return text;
}

void AnalyticsClient::logBreadcrumb(AnalyticsEvent event, const std::optional<AnalyticsProperties>& properties) {
  std::shared_ptr<CrashReporter> reporter;
  {
    std::lock_guard lock(mutex_);
    reporter = crashReporter_;
  }
  // Before a successful start() the pointer is null, so the breadcrumb is dropped.
  if (reporter) reporter->log(breadcrumbText(event, properties));
}

}  // namespace quarnel::environment
