#include "app/instances/cross_process_bus.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/instances/multi_instance_trace.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"
#include "core/json_fields.hpp"

namespace quarnel::instances {
namespace {

// A member that is missing or of another kind reads as nothing: a peer of another build may
// write fields this one does not know.
using core::wire::lenient;
using Type = CrossProcessBusEvent::Type;

struct TopicEntry {
  Type type;
  std::string_view topic;
};

constexpr TopicEntry kTopics[] = {
    {Type::authSignedIn, "auth.signedIn"},
    {Type::authSignedOut, "auth.signedOut"},
    {Type::authTokensRefreshed, "auth.tokensRefreshed"},
    {Type::claimsReleased, "claims.released"},
    {Type::claimsAcquired, "claims.acquired"},
    {Type::projectSavedFile, "project.savedFile"},
    {Type::projectPresenceChanged, "project.presenceChanged"},
};

std::string joinedSortedKeys(const std::map<std::string, std::string>& map) {
  std::string out;
  for (const auto& [key, value] : map) {  // std::map is already sorted
    if (!out.empty()) out += ",";
    out += key;
  }
  return out;
}

}  // namespace

std::string crossProcessBusPrefix() { return std::string(kReverseDomainPrefix) + ".bus."; }

std::string_view CrossProcessBusEvent::topic() const {
  for (const auto& entry : kTopics) {
    if (entry.type == type) return entry.topic;
  }
  return {};
}

std::string CrossProcessBusEvent::notificationName() const { return crossProcessBusPrefix() + std::string(topic()); }

std::optional<std::string> CrossProcessBusEvent::payloadJSON() const {
  nlohmann::json payload;
  switch (type) {
    case Type::authSignedIn:
    case Type::authSignedOut:
    case Type::authTokensRefreshed:
      return std::nullopt;
    case Type::claimsReleased:
    case Type::claimsAcquired:
      payload = {{"kind", kind}, {"key", key}};
      break;
    case Type::projectSavedFile:
      payload = {{"projectId", projectId}, {"relativePath", relativePath}};
      break;
    case Type::projectPresenceChanged:
      payload = {{"projectId", projectId}};
      break;
  }
  try {
    return base::writeJson(payload);
  } catch (const std::exception&) {
    return std::nullopt;  // goes out without a payload; receivers drop it as undecodable
  }
}

std::optional<CrossProcessBusEvent> CrossProcessBusEvent::decode(std::string_view notificationName,
                                                                 const std::optional<std::string>& payloadJSON) {
  std::string prefix = crossProcessBusPrefix();
  if (!notificationName.starts_with(prefix)) return std::nullopt;
  std::string_view topic = notificationName.substr(prefix.size());
  const TopicEntry* entry = nullptr;
  for (const auto& candidate : kTopics) {
    if (candidate.topic == topic) entry = &candidate;
  }
  if (entry == nullptr) return std::nullopt;
  if (entry->type == Type::authSignedIn || entry->type == Type::authSignedOut || entry->type == Type::authTokensRefreshed) {
    return CrossProcessBusEvent(entry->type);
  }
  if (!payloadJSON) return std::nullopt;
  auto json = base::tryParseJson(*payloadJSON);
  if (!json || !json->is_object()) return std::nullopt;
  switch (entry->type) {
    case Type::claimsReleased:
    case Type::claimsAcquired: {
      auto kind = lenient<std::string>(*json, "kind", "");
      auto key = lenient<std::string>(*json, "key", "");
      if (!kind || !key) return std::nullopt;
      return CrossProcessBusEvent(entry->type, *kind, *key);
    }
    case Type::projectSavedFile: {
      auto projectId = lenient<std::string>(*json, "projectId", "");
      auto relativePath = lenient<std::string>(*json, "relativePath", "");
      if (!projectId || !relativePath) return std::nullopt;
      return projectSavedFile(*projectId, *relativePath);
    }
    case Type::projectPresenceChanged: {
      auto projectId = lenient<std::string>(*json, "projectId", "");
      if (!projectId) return std::nullopt;
      return projectPresenceChanged(*projectId);
    }
    default:
      return std::nullopt;
  }
}

std::string CrossProcessBusEvent::logDescription() const {
  switch (type) {
    case Type::authSignedIn: return "authSignedIn";
    case Type::authSignedOut: return "authSignedOut";
    case Type::authTokensRefreshed: return "authTokensRefreshed";
    case Type::claimsReleased: return "claimsReleased kind=" + kind + " key=" + key;
    case Type::claimsAcquired: return "claimsAcquired kind=" + kind + " key=" + key;
    case Type::projectSavedFile:
      return "projectSavedFile projectId.len=" + std::to_string(base::graphemeCount(projectId)) +
             " path.len=" + std::to_string(base::graphemeCount(relativePath));
    case Type::projectPresenceChanged: return "projectPresenceChanged " + projectIdTraceDescription(projectId);
  }
  return {};
}

CrossProcessBus::CrossProcessBus(DistributedNotificationCenter& center, InstanceIdentity identity)
    : center_(center), identity_(std::move(identity)), identityText_(identity_.id.string()) {}

CrossProcessBus::~CrossProcessBus() { stopOnQueue(); }

std::vector<std::string> CrossProcessBus::allNotificationNames() { return notificationNames(CrossProcessBusTopicGroup::all); }

std::vector<std::string> CrossProcessBus::notificationNames(CrossProcessBusTopicGroup group) {
  std::vector<std::string> names;
  for (const auto& entry : kTopics) {
    bool member = false;
    switch (group) {
      case CrossProcessBusTopicGroup::auth: member = entry.topic.starts_with("auth."); break;
      case CrossProcessBusTopicGroup::claims: member = entry.topic.starts_with("claims."); break;
      case CrossProcessBusTopicGroup::project: member = entry.topic.starts_with("project."); break;
      case CrossProcessBusTopicGroup::all: member = true; break;
    }
    if (member) names.push_back(crossProcessBusPrefix() + std::string(entry.topic));
  }
  return names;
}

void CrossProcessBus::start() {
  std::lock_guard lock(queue_);
  if (started_) return;
  started_ = true;
  for (const auto& name : allNotificationNames()) {
    observerTokens_.push_back(center_.addObserver(name, [this](const DistributedNotification& notification) {
      handleNotification(notification);
    }));
  }
}

void CrossProcessBus::stopOnQueue() {
  std::vector<DistributedNotificationCenter::ObserverId> tokens;
  {
    std::lock_guard lock(queue_);
    tokens.swap(observerTokens_);
    subscriptions_.clear();
    started_ = false;
  }
  // Outside the lock: removal waits for a delivery under way, which may itself need the lock.
  for (auto token : tokens) center_.removeObserver(token);
}

bool CrossProcessBus::isStarted() const {
  std::lock_guard lock(queue_);
  return started_;
}

CrossProcessBusTokenRef CrossProcessBus::subscribe(CrossProcessBusTopicGroup group, Handler handler) {
  auto token = std::make_shared<const CrossProcessBusToken>();
  Subscription subscription{token, std::move(handler)};
  std::lock_guard lock(queue_);
  for (const auto& name : notificationNames(group)) subscriptions_[name].push_back(subscription);
  return token;
}

void CrossProcessBus::unsubscribe(const CrossProcessBusTokenRef& token) {
  std::lock_guard lock(queue_);
  for (auto& [name, list] : subscriptions_) {
    std::erase_if(list, [&](const Subscription& subscription) { return subscription.token == token; });
  }
}

std::map<std::string, std::string> CrossProcessBus::userInfo(const CrossProcessBusEvent& event) const {
  std::map<std::string, std::string> info{{"instanceId", identityText_}, {"pid", std::to_string(identity_.pid)}};
  if (auto payload = event.payloadJSON()) info["payload"] = *payload;
  return info;
}

void CrossProcessBus::publish(const CrossProcessBusEvent& event) {
  auto info = userInfo(event);
  multiInstanceTrace("DNC publish " + event.logDescription() + " senderInstance=" + identityText_ +
                     " senderPid=" + std::to_string(identity_.pid) + " payloadKeys=" + joinedSortedKeys(info));
  DistributedNotification notification;
  notification.name = event.notificationName();
  notification.userInfo = std::make_shared<const nlohmann::json>(info);
  center_.post(notification);
}

std::map<std::string, std::string> CrossProcessBus::coerceUserInfo(const nlohmann::json* userInfo) {
  std::map<std::string, std::string> coerced;
  if (userInfo == nullptr || !userInfo->is_object()) return coerced;
  for (const auto& [key, value] : userInfo->items()) {
    if (value.is_string()) {
      coerced[key] = value.get<std::string>();
    } else if (value.is_number_integer() || value.is_number_unsigned()) {
      coerced[key] = value.dump();
    } else if (value.is_number_float()) {
      coerced[key] = base::formatJsonDouble(value.get<double>());
    } else {
      coerced[key] = value.dump();  // its printed form
    }
  }
  return coerced;
}

void CrossProcessBus::handleNotification(const DistributedNotification& notification) {
  const nlohmann::json* raw = notification.userInfo.get();
  std::size_t rawKeys = raw != nullptr && raw->is_object() ? raw->size() : 0;
  auto info = coerceUserInfo(raw);
  auto sender = info.find("instanceId");
  std::string senderText = sender == info.end() ? "nil" : sender->second;
  const std::string& name = notification.name;

  if (sender != info.end() && sender->second == identityText_) {
    std::string line = "DNC rx name=" + name + " echoSuppressed senderInstance=" + senderText +
                       " rawUserInfoKeys=" + std::to_string(rawKeys);
    if (name == crossProcessBusPrefix() + "project.presenceChanged") {
      line += " (same-process: other windows recount via FS scan / didBecomeActive, not DNC)";
    }
    multiInstanceTrace(line);
    return;
  }

  std::optional<std::string> payload;
  if (auto found = info.find("payload"); found != info.end()) payload = found->second;
  auto event = CrossProcessBusEvent::decode(name, payload);
  if (!event) {
    multiInstanceTrace("DNC rx decodeFailed name=" + name + " senderInstance=" + senderText +
                       " rawUserInfoKeys=" + std::to_string(rawKeys) + " coercedKeys=" + joinedSortedKeys(info) +
                       " payload.len=" + std::to_string(payload ? base::graphemeCount(*payload) : 0) +
                       " payload.prefix=" + (payload ? std::string(base::firstGraphemes(*payload, 160)) : std::string("nil")));
    return;
  }

  std::vector<Subscription> list;
  {
    std::lock_guard lock(queue_);
    if (auto found = subscriptions_.find(name); found != subscriptions_.end()) list = found->second;
  }
  multiInstanceTrace("DNC rx dispatch " + event->logDescription() + " senderInstance=" + senderText +
                     " subscribers=" + std::to_string(list.size()));
  for (const auto& subscription : list) subscription.handler(*event);
}

}  // namespace quarnel::instances
