// Small events between the instances running on this machine: sign-in changes, claims taken
// and given back, files saved in a project, project presence. Each event is one distributed
// notification named by its topic; an instance never hears its own events.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/instance_identity.hpp"

namespace quarnel::instances {

// The product's reverse-domain prefix of notification names and queue labels.
inline constexpr std::string_view kReverseDomainPrefix = "app.quarnel";

struct CrossProcessBusEvent {
  enum class Type {
    authSignedIn,
    authSignedOut,
    authTokensRefreshed,
    claimsReleased,
    claimsAcquired,
    projectSavedFile,
    projectPresenceChanged,
  };

  explicit CrossProcessBusEvent(Type type = Type::authSignedIn, std::string kind = {}, std::string key = {},
                                std::string projectId = {}, std::string relativePath = {})
      : type(type), kind(std::move(kind)), key(std::move(key)), projectId(std::move(projectId)),
        relativePath(std::move(relativePath)) {}

  Type type;
  std::string kind;          // claims events: the claim kind's raw value
  std::string key;           // claims events: the claim key
  std::string projectId;     // project events
  std::string relativePath;  // projectSavedFile

  static CrossProcessBusEvent authSignedIn() { return CrossProcessBusEvent(Type::authSignedIn); }
  static CrossProcessBusEvent authSignedOut() { return CrossProcessBusEvent(Type::authSignedOut); }
  static CrossProcessBusEvent authTokensRefreshed() { return CrossProcessBusEvent(Type::authTokensRefreshed); }
  static CrossProcessBusEvent claimsReleased(std::string kind, std::string key) {
    return CrossProcessBusEvent(Type::claimsReleased, std::move(kind), std::move(key));
  }
  static CrossProcessBusEvent claimsAcquired(std::string kind, std::string key) {
    return CrossProcessBusEvent(Type::claimsAcquired, std::move(kind), std::move(key));
  }
  static CrossProcessBusEvent projectSavedFile(std::string projectId, std::string relativePath) {
    return CrossProcessBusEvent(Type::projectSavedFile, {}, {}, std::move(projectId), std::move(relativePath));
  }
  static CrossProcessBusEvent projectPresenceChanged(std::string projectId) {
    return CrossProcessBusEvent(Type::projectPresenceChanged, {}, {}, std::move(projectId));
  }

  // "auth.signedIn", "claims.released", "project.savedFile", ...
  std::string_view topic() const;
  // The bus prefix ("<reverse domain>.bus.") followed by the topic.
  std::string notificationName() const;
  // A compact JSON object of the event's string fields; none for the auth events.
  std::optional<std::string> payloadJSON() const;
  // None when the name or the payload is not a valid bus event.
  static std::optional<CrossProcessBusEvent> decode(std::string_view notificationName,
                                                    const std::optional<std::string>& payloadJSON);
  std::string logDescription() const;

  bool operator==(const CrossProcessBusEvent&) const = default;
};

std::string crossProcessBusPrefix();

enum class CrossProcessBusTopicGroup { auth, claims, project, all };

// Names one subscription by its object identity.
class CrossProcessBusToken {};
using CrossProcessBusTokenRef = std::shared_ptr<const CrossProcessBusToken>;

class CrossProcessBus {
 public:
  using Handler = std::function<void(const CrossProcessBusEvent&)>;

  struct Subscription {
    CrossProcessBusTokenRef token;
    Handler handler;
  };

  // Sends and listens through `center` as `identity`.
  CrossProcessBus(DistributedNotificationCenter& center, InstanceIdentity identity);
  ~CrossProcessBus();
  CrossProcessBus(const CrossProcessBus&) = delete;
  CrossProcessBus& operator=(const CrossProcessBus&) = delete;

  // Installs one observer per topic; repeated calls do nothing.
  void start();
  // Removes the observers and drops every subscription.
  void stopOnQueue();
  bool isStarted() const;

  // Subscriptions may be made before the start; they hear events once the bus is started.
  // Handlers run on the delivery thread, outside the bus's lock, in subscription order, and
  // may subscribe or unsubscribe.
  CrossProcessBusTokenRef subscribe(CrossProcessBusTopicGroup group, Handler handler);
  void unsubscribe(const CrossProcessBusTokenRef& token);

  // Works whether or not the bus is started.
  void publish(const CrossProcessBusEvent& event);

  // The receiving side of one notification (called by the centre's observers).
  void handleNotification(const DistributedNotification& notification);

  std::map<std::string, std::string> userInfo(const CrossProcessBusEvent& event) const;
  static std::map<std::string, std::string> coerceUserInfo(const nlohmann::json* userInfo);
  static std::vector<std::string> allNotificationNames();
  static std::vector<std::string> notificationNames(CrossProcessBusTopicGroup group);

  const InstanceIdentity& identity() const { return identity_; }

 private:
  DistributedNotificationCenter& center_;
  InstanceIdentity identity_;
  std::string identityText_;

  mutable std::mutex queue_;  // the bus queue: every field below
  std::vector<DistributedNotificationCenter::ObserverId> observerTokens_;
  std::map<std::string, std::vector<Subscription>> subscriptions_;
  bool started_ = false;
};

}  // namespace quarnel::instances
