#include "app/instances/distributed_notification_center.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/instances/instance_identity.hpp"
#include "app/instances/instance_roots.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "base/json_text.hpp"

namespace fs = std::filesystem;

namespace quarnel::instances {
namespace {

using internal::InstancesLogTag;

void warn(const std::string& message) {
  internal::instancesLog(base::LogLevel::warn, InstancesLogTag::Storage, "⚠️ [DistributedNotificationCenter] " + message);
}

std::optional<sockaddr_un> socketAddress(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A socket's address holds 108 bytes, so "<home>/…/Bus/<instance id>.sock" of a deep home
// does not fit. Such a folder is replaced by a short one that every process of the same home
// works out alike: "quarnel-<uid>-<digest of the folder>" in the user's runtime folder, or
// in /tmp.
constexpr std::size_t kLongestSocketName = 36 + 5;  // an instance id and ".sock"

bool socketsFit(const fs::path& folder) {
  return folder.native().size() + 1 + kLongestSocketName < sizeof(sockaddr_un{}.sun_path);
}

fs::path reachableSocketFolder(const fs::path& folder) {
  if (socketsFit(folder)) return folder;
  std::uint64_t digest = 14695981039346656037ull;  // FNV-1a: the same in every process
  for (unsigned char c : folder.native()) digest = (digest ^ c) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "quarnel-%u-%016llx", static_cast<unsigned>(::getuid()),
                static_cast<unsigned long long>(digest));
  std::vector<fs::path> bases;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') bases.emplace_back(runtime);
  bases.emplace_back("/tmp");
  for (const auto& base : bases) {
    if (socketsFit(base / name)) return base / name;
  }
  return folder;  // nothing shorter: listening says so when it starts
}

void fail(const std::string& message) {
  internal::instancesLog(base::LogLevel::error, InstancesLogTag::Storage, "❌ [DistributedNotificationCenter] " + message);
  std::fprintf(stderr, "Quarnel: %s\n", message.c_str());
}

}  // namespace

struct DistributedNotificationCenter::Impl {
  fs::path folder;
  std::string socketName;

  mutable std::mutex mutex;  // observers, listening state
  struct Entry {
    ObserverId id;
    std::string name;
    std::shared_ptr<Observer> observer;
  };
  std::vector<Entry> observers;
  ObserverId nextId = 1;
  // Held while one notification is dispatched, so that removing an observer can wait until a
  // call already under way has returned.
  std::mutex dispatchMutex;
  int receiveSocket = -1;
  int wakePipe[2] = {-1, -1};
  std::thread delivery;

  std::mutex sendMutex;  // one sender socket, so posts leave in the order they were made
  int sendSocket = -1;

  fs::path socketPath() const { return folder / (socketName + ".sock"); }

  // False when the folder cannot be trusted with this user's sockets.
  bool ensureFolder() {
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);
    // Only this user may reach the sockets.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) warn("cannot create " + folder.string() + ": " + std::strerror(errno));
    // A shared place such as /tmp may hold someone else's folder (or link) under our name.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return true;  // binding reports what is wrong
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
      fail("the notification folder " + folder.string() + " is not this user's own folder; this instance will not hear other instances");
      return false;
    }
    return true;
  }

  // Called with `mutex` held.
  void startListening() {
    if (receiveSocket >= 0) return;
    if (!ensureFolder()) return;
    fs::path path = socketPath();
    auto address = socketAddress(path);
    if (!address) {
      fail("socket path too long, this instance will not hear other instances: " + path.string());
      return;
    }
    int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
      warn(std::string("socket() failed: ") + std::strerror(errno));
      return;
    }
    int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    ::unlink(path.c_str());  // our own name: a leftover of this very identity cannot be live
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      warn("bind failed for " + path.string() + ": " + std::strerror(errno));
      ::close(descriptor);
      return;
    }
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
      warn(std::string("pipe() failed: ") + std::strerror(errno));
      ::close(descriptor);
      ::unlink(path.c_str());
      return;
    }
    receiveSocket = descriptor;
    delivery = std::thread([this] { deliverLoop(); });
  }

  void stopListening() {
    std::thread finished;
    {
      std::lock_guard lock(mutex);
      if (receiveSocket < 0) return;
      char byte = 0;
      [[maybe_unused]] auto ignored = ::write(wakePipe[1], &byte, 1);
      finished = std::move(delivery);
    }
    if (finished.joinable()) finished.join();
    std::lock_guard lock(mutex);
    ::close(receiveSocket);
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    receiveSocket = -1;
    wakePipe[0] = wakePipe[1] = -1;
    ::unlink(socketPath().c_str());
  }

  void deliverLoop() {
    std::vector<char> buffer(kMaxDatagram + 1);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    const uid_t ownUid = ::getuid();
    for (;;) {
      pollfd fds[2] = {{receiveSocket, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      iovec vector{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_iov = &vector;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      ssize_t size = ::recvmsg(receiveSocket, &message, MSG_DONTWAIT);
      if (size < 0) continue;
      std::optional<uid_t> senderUid;
      for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
          ucred credentials{};
          std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
          senderUid = credentials.uid;
        }
      }
      if (!senderUid || *senderUid != ownUid) continue;  // another user's process: never ours
      if ((message.msg_flags & MSG_TRUNC) != 0) continue;
      deliver(std::string_view(buffer.data(), static_cast<std::size_t>(size)));
    }
  }

  void deliver(std::string_view datagram) {
    auto json = base::tryParseJson(datagram);
    if (!json || !json->is_object()) return;
    auto name = json->find("name");
    if (name == json->end() || !name->is_string()) return;
    DistributedNotification notification;
    notification.name = name->get<std::string>();
    if (auto object = json->find("object"); object != json->end() && object->is_string()) {
      notification.object = object->get<std::string>();
    }
    if (auto info = json->find("userInfo"); info != json->end()) {
      notification.userInfo = std::make_shared<const nlohmann::json>(*info);
    }
    std::lock_guard dispatching(dispatchMutex);
    std::vector<std::shared_ptr<Observer>> matching;
    {
      std::lock_guard lock(mutex);
      for (const auto& entry : observers) {
        if (entry.name == notification.name) matching.push_back(entry.observer);
      }
    }
    for (const auto& observer : matching) (*observer)(notification);
  }

  int post(const DistributedNotification& notification) {
    nlohmann::json datagram = {{"name", notification.name}};
    if (notification.object) datagram["object"] = *notification.object;
    if (notification.userInfo) datagram["userInfo"] = *notification.userInfo;
    std::string bytes = base::writeJson(datagram);
    if (bytes.size() > kMaxDatagram) {
      warn("notification " + notification.name + " is too large to post (" + std::to_string(bytes.size()) + " bytes)");
      return 0;
    }
    std::lock_guard lock(sendMutex);
    if (sendSocket < 0) {
      sendSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (sendSocket < 0) return 0;
      // A receiver whose queue stays full (a hung instance) must not hang the poster.
      timeval timeout{1, 0};
      ::setsockopt(sendSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return 0;
    int delivered = 0;
    for (const auto& entry : entries) {
      const fs::path& path = entry.path();
      if (path.extension() != ".sock") continue;
      auto address = socketAddress(path);
      struct stat before {};
      if (!address || ::stat(path.c_str(), &before) != 0) continue;
      ssize_t sent;
      do {
        sent = ::sendto(sendSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&*address),
                        sizeof *address);
      } while (sent < 0 && errno == EINTR);
      if (sent >= 0) {
        ++delivered;
        continue;
      }
      if (errno == ECONNREFUSED) {
        // Nobody is bound there any more: its process has ended. Remove it unless a new
        // instance has just bound a fresh socket under the same name.
        struct stat after {};
        if (::stat(path.c_str(), &after) == 0 && sameFile(before, after)) ::unlink(path.c_str());
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        warn("an instance is not reading its notifications; dropped " + notification.name + " for " + path.filename().string());
      }
    }
    return delivered;
  }
};

DistributedNotificationCenter::DistributedNotificationCenter(fs::path folder, std::string socketName)
    : impl_(std::make_unique<Impl>()) {
  impl_->folder = reachableSocketFolder(folder);
  impl_->socketName = std::move(socketName);
}

DistributedNotificationCenter::~DistributedNotificationCenter() {
  impl_->stopListening();
  std::lock_guard lock(impl_->sendMutex);
  if (impl_->sendSocket >= 0) ::close(impl_->sendSocket);
}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
  // Never destroyed: observers may still run while the process exits.
  static auto* center =
      new DistributedNotificationCenter(applicationSupportRoot() / "Bus", InstanceIdentity::current().id.string());
  return *center;
}

DistributedNotificationCenter::ObserverId DistributedNotificationCenter::addObserver(std::string name, Observer observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->startListening();
  ObserverId id = impl_->nextId++;
  impl_->observers.push_back({id, std::move(name), std::make_shared<Observer>(std::move(observer))});
  return id;
}

void DistributedNotificationCenter::removeObserver(ObserverId id) {
  bool onDeliveryThread;
  {
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->observers, [id](const Impl::Entry& entry) { return entry.id == id; });
    onDeliveryThread = impl_->delivery.get_id() == std::this_thread::get_id();
  }
  // Once this returns the observer is never called again, so its owner may go away.
  if (!onDeliveryThread) std::lock_guard waitForDispatch(impl_->dispatchMutex);
}

int DistributedNotificationCenter::post(const DistributedNotification& notification) { return impl_->post(notification); }

const fs::path& DistributedNotificationCenter::folder() const { return impl_->folder; }

fs::path DistributedNotificationCenter::socketPath() const { return impl_->socketPath(); }

bool DistributedNotificationCenter::isListening() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->receiveSocket >= 0;
}

}  // namespace quarnel::instances
