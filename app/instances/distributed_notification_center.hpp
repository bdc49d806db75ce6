// Notifications between processes of this user on this machine, in place of the desktop's
// distributed notification centre. Every process that observes binds one Unix datagram socket
// in a shared folder; posting sends one datagram to every socket there, the poster's own
// included, and sweeps sockets whose process has gone. No network port is ever opened, and a
// datagram from another user's process is dropped unread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quarnel::instances {

struct DistributedNotification {
  std::string name;
  std::optional<std::string> object;
  // Whatever the sender put there; values need not be strings.
  std::shared_ptr<const nlohmann::json> userInfo;  // null when the sender sent none
};

class DistributedNotificationCenter {
 public:
  using Observer = std::function<void(const DistributedNotification&)>;
  using ObserverId = std::uint64_t;

  // Largest datagram posted; bigger notifications are refused with a diagnostic.
  static constexpr std::size_t kMaxDatagram = 64 * 1024;

  // `folder` holds the sockets; `socketName` names this process's socket (its instance id).
  // A folder too deep for a socket address (108 bytes) is replaced by a short one of this
  // user's, the same for every process given that folder; folder() tells which.
  DistributedNotificationCenter(std::filesystem::path folder, std::string socketName);
  ~DistributedNotificationCenter();
  DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
  DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

  // The process's centre: "<base root>/Bus", socket named after this instance's id.
  static DistributedNotificationCenter& defaultCenter();

  // Starts listening on first use. Observers run on the centre's delivery thread, one
  // notification at a time, in the order each sender posted; an observer may add or remove
  // observers.
  ObserverId addObserver(std::string name, Observer observer);
  void removeObserver(ObserverId id);

  // Sends at once to every live socket in the folder; returns how many received it. Runs on
  // the caller's thread; posts of one process reach each receiver in the order they were made.
  int post(const DistributedNotification& notification);

  const std::filesystem::path& folder() const;
  std::filesystem::path socketPath() const;
  bool isListening() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::instances
