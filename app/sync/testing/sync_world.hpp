// A whole cloud-sync graph on loopback for tests and benchmarks: one timeline that is at once
// the main executor, the worker (unless a test brings its own) and the clock (so 1200 s pass at once and in order), the
// stand-in backend with its sync routes and presigned storage, a signed-in user, and the real
// zip and unzip. Test support only.
#pragma once

#include <chrono>
#include <filesystem>
#include <vector>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/platform/process_runner.hpp"
#include "app/sync/cloud_sync_service.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/uuid.hpp"
#include "testing/backend/loopback_backend.hpp"
#include "testing/backend/presigned_storage.hpp"

namespace quarnel::sync::testing {

// Time that moves only when told; delayed tasks run at their moment with the clock there.
class Timeline final : public base::Executor, public base::Clock {
 public:
  // Starts now, in whole seconds, as the stored dates are.
  explicit Timeline(base::Date start = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()))
      : start_(start) {}

  void post(Task task) override { postAfter(Duration::zero(), std::move(task)); }
  void postAfter(Duration delay, Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.emplace(std::pair{elapsed_ + std::max(delay, Duration::zero()), serial_++}, std::move(task));
  }
  base::Date now() const override {
    std::lock_guard lock(mutex_);
    return start_ + std::chrono::duration_cast<base::Date::duration>(elapsed_);
  }
  bool sleepFor(base::Clock::Duration duration, const base::CancellationToken& token) override {
    if (token.isCancelled()) return false;
    std::lock_guard lock(mutex_);
    elapsed_ += std::max(duration, base::Clock::Duration::zero());
    return true;
  }
  // Runs what is due now, including what those tasks post for now.
  void runDue() {
    while (auto task = takeDue()) task();
  }
  // Moves time on by `duration`, running every task at its own moment.
  void advance(Duration duration) {
    Duration until;
    {
      std::lock_guard lock(mutex_);
      until = elapsed_ + duration;
    }
    for (;;) {
      runDue();
      std::lock_guard lock(mutex_);
      if (tasks_.empty() || tasks_.begin()->first.first > until) {
        elapsed_ = std::max(elapsed_, until);
        return;
      }
      elapsed_ = std::max(elapsed_, tasks_.begin()->first.first);
    }
  }
  Duration elapsed() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
  }

 private:
  Task takeDue() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty() || tasks_.begin()->first.first > elapsed_) return nullptr;
    auto task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    return task;
  }
  mutable std::mutex mutex_;
  base::Date start_;
  Duration elapsed_{0};
  std::uint64_t serial_ = 0;
  std::multimap<std::pair<Duration, std::uint64_t>, Task> tasks_;
};

// A signed-in user's sync graph over a user root of its own.
class SyncWorld {
 public:
  // Worlds made with the same backend share one cloud (two machines of one user).
  struct Cloud {
    explicit Cloud(const std::filesystem::path& folder) : storage(backend.enableSync(folder)) {
      backend.addUser("tester@example.com", "Secret-pass1");
      token = backend.makeToken(backend.subjectOf("tester@example.com"),
                                std::chrono::duration_cast<std::chrono::seconds>(
                                    (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                                    .count(),
                                "id");
    }
    quarnel::testing::LoopbackBackend backend;
    quarnel::testing::PresignedStorage& storage;
    std::string token;
  };

  // `zipTool`: what makes the archives; a stand-in may fail on purpose. `worker`: where the
  // operations run; none: the timeline, one after another in its order.
  SyncWorld(std::shared_ptr<Cloud> cloud, std::filesystem::path userRoot, std::string zipTool = "/usr/bin/zip",
            std::shared_ptr<base::Executor> worker = {})
      : cloud_(std::move(cloud)), userRoot_(std::move(userRoot)) {
    std::filesystem::create_directories(userRoot_ / "Projects");
    timeline = std::make_shared<Timeline>();
    auto transport = environment::makeCurlTransport();
    api = std::make_shared<CloudSyncAPIClient>(CloudSyncAPIClient::Dependencies{
        .transport = transport,
        .networkClient = std::make_shared<environment::QuarnelNetworkClient>(
            transport, std::weak_ptr<environment::QuarnelAuthManager>{}),
        .clock = timeline,
        .idToken = [this]() -> std::optional<std::string> {
          if (!signedIn) return std::nullopt;
          return cloud_->token;
        },
        .baseUrl = [cloud = cloud_] { return cloud->backend.origin(); },
    });
    archiver = std::make_shared<ProjectArchiver>(std::move(zipTool));
    storage = std::make_shared<CloudSyncStorage>([root = userRoot_] { return root; });
    service = CloudSyncService::create({
        .mainExecutor = timeline,
        .worker = worker ? std::move(worker) : timeline,
        .clock = timeline,
        .apiClient = api,
        .archiver = archiver,
        .storage = storage,
        .userRoot = [root = userRoot_] { return root; },
    });
  }

  void signIn() {
    signedIn = true;
    service->handleAuthChange(true);
    timeline->runDue();
  }
  void signOut() {
    signedIn = false;
    service->handleAuthChange(false);
    timeline->runDue();
  }

  const std::filesystem::path& userRoot() const { return userRoot_; }
  std::filesystem::path projects() const { return userRoot_ / "Projects"; }
  quarnel::testing::LoopbackBackend& backend() { return cloud_->backend; }
  quarnel::testing::PresignedStorage& objects() { return cloud_->storage; }

  // Analytics' error reports, as "area/code".
  std::function<void(const std::string&, const std::string&)> trackError() {
    return [this](const std::string& area, const std::string& code) { trackedErrors.push_back(area + "/" + code); };
  }
  std::vector<std::string> trackedErrors;

  platform::ProcessRunner runner;
  std::shared_ptr<Timeline> timeline;
  std::shared_ptr<CloudSyncAPIClient> api;
  std::shared_ptr<ProjectArchiver> archiver;
  std::shared_ptr<CloudSyncStorage> storage;
  std::shared_ptr<CloudSyncService> service;
  bool signedIn = false;

 private:
  std::shared_ptr<Cloud> cloud_;
  std::filesystem::path userRoot_;
};

// Writes `text` at `folder / relative`, making the folders on the way.
inline void writeFile(const std::filesystem::path& folder, const std::string& relative, const std::string& text) {
  std::filesystem::create_directories((folder / relative).parent_path());
  base::writeFileAtomically(folder / relative, text);
}

}  // namespace quarnel::sync::testing
