// The application's update launcher on Linux: a launch derives the feed's address from the
// update entry's download address, fetches the feed over HTTPS, picks the newest release for
// Linux that is newer than the running version, downloads its archive and hands it to the
// installer, which checks its signature before anything is unpacked; once the new version is
// in place the program relaunches into it. The user confirmed once, by asking for the update:
// nothing here asks again. What happens shows through `progress()`, so the window can report
// checking, the download, a failure, or that no newer release was found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_update.hpp"
#include "app/shell/update_installer.hpp"
#include "base/cancellation.hpp"
#include "base/error.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::environment {
class HttpTransport;
}
namespace quarnel::base {
class SerialQueue;
}

namespace quarnel::shell {

// One release the feed offers.
struct UpdateFeedItem {
  std::string version;  // "1.5.0"
  std::int64_t build = 0;
  std::string platform;  // "linux"
  std::string archiveUrl;
  std::optional<std::uint64_t> length;  // the archive's size in bytes, when the feed gives it
  // Ed25519, base64, by the release key of `releaseStatement` of this item's version, build,
  // platform and archive (update_installer.hpp).
  std::string signature;
  bool operator==(const UpdateFeedItem&) const = default;
};

// A feed that is no feed: not XML, or not the release list.
class UpdateFeedError : public Error {
 public:
  using Error::Error;
};

// Reads the feed's text into its releases; throws UpdateFeedError. Items that lack what a
// release needs are left out, so one bad entry does not hide the others.
using UpdateFeedParser = std::function<std::vector<UpdateFeedItem>(std::string_view feed)>;

// The newest release for Linux newer than `running`; none when there is no such release.
std::optional<UpdateFeedItem> newestLinuxRelease(const std::vector<UpdateFeedItem>& items, const AppVersion& running);

struct UpdateProgress {
  enum class Phase { idle, checking, downloading, installing, installed, noUpdate, failed };
  Phase phase = Phase::idle;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> expected;
  // failed: what went wrong and what to do; noUpdate and installed: the version's text.
  std::string message;
  bool operator==(const UpdateProgress&) const = default;
};

// What the window says about the update in progress; empty while idle.
std::string updateProgressText(const UpdateProgress& progress);

class FeedUpdateLauncher final : public AppUpdateLauncher {
 public:
  static constexpr std::uint64_t kMaximumArchiveBytes = 1ULL << 30;
  static constexpr std::chrono::seconds kFeedTimeout{30};
  static constexpr std::chrono::seconds kDownloadSilence{60};

  struct Dependencies {
    std::shared_ptr<environment::HttpTransport> transport;
    UpdateFeedParser parseFeed;
    std::shared_ptr<UpdateInstaller> installer;
    // Read on the main executor at each launch.
    std::function<std::optional<AppVersion>()> runningVersion;
    // Runs on the main executor with the new version's program once it is in place.
    std::function<void(const std::filesystem::path& program)> relaunch;
  };

  FeedUpdateLauncher(base::Executor& main, Dependencies dependencies);
  // Cancels a check in progress and waits for it; no progress is published after.
  ~FeedUpdateLauncher() override;
  FeedUpdateLauncher(const FeedUpdateLauncher&) = delete;
  FeedUpdateLauncher& operator=(const FeedUpdateLauncher&) = delete;

  // Main executor. Replaces the download address and starts one check; a check in progress
  // finishes first.
  void launchUpdate(const environment::AppUpdateInfo& info) override;

  // The feed of the latest launch's download address; none before a launch or for an address
  // that has no feed.
  std::optional<std::string> feedURL() const;
  base::Observable<UpdateProgress>& progress() { return progress_; }
  // Checks started so far.
  int checks() const { return checks_; }

 private:
  // The whole check on the worker: feed, choice of release, download, install. Each step below
  // throws the failure the window shows; nothing means the check was cancelled.
  void check(std::string downloadUrl, std::optional<AppVersion> running);
  std::optional<std::vector<UpdateFeedItem>> readFeed(const std::string& feed);
  std::optional<std::string> download(const UpdateFeedItem& release);
  void installAndRelaunch(const std::string& archive, const UpdateFeedItem& release, const AppVersion& running);
  void publish(UpdateProgress progress);

  base::Executor& main_;
  Dependencies dependencies_;
  base::Observable<UpdateProgress> progress_;
  std::optional<std::string> activeDownloadUrl_;
  int checks_ = 0;
  base::CancellationToken cancel_;
  base::Lifetime lifetime_;
  std::unique_ptr<base::SerialQueue> worker_;
};

// The install root of a program at `executable`: "<root>/versions/<version>/bin/<program>"
// gives <root>; anything else none (a program not installed that way cannot update itself).
std::optional<std::filesystem::path> installRootOf(const std::filesystem::path& executable);

}  // namespace quarnel::shell
