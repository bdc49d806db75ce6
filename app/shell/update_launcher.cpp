/*
 * Carries an update from its download address to the relaunch. launchUpdate() queues a check on a
 * worker queue, where the feed is read, the newest Linux release chosen, its archive downloaded
 * into memory and handed to the installer. Progress and the final relaunch are posted to the main
 * executor, guarded by a lifetime watch so that they do nothing once the launcher is gone. A step
 * that fails throws CheckFailed, which check() turns into a single failed report; a cancelled step
 * returns none and the check ends without a further report.
 */
#include "app/shell/update_launcher.hpp"

#include <algorithm>
#include <utility>

#include "app/environment/http_transport.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

namespace {

// Applied to the feed and to the archive address alike. An address that does not parse or has no
// host counts as not secure.
bool isSecure(std::string_view address) {
  auto parts = environment::parseUrl(address);
  return parts && parts->scheme == "https" && !parts->host.empty();
}

// A failure the window shows; the message says what to do.
struct CheckFailed {
  std::string message;
};

}  // namespace

// The running version is the floor, and the comparison is strict, so of two equal releases the
// first in the feed wins. Running 1.5.0 (50) with 1.5.0 (50), 1.6.0 (60) and a macOS 1.7.0 (70) on
// offer gives 1.6.0 (60).
std::optional<UpdateFeedItem> newestLinuxRelease(const std::vector<UpdateFeedItem>& items, const AppVersion& running) {
  std::optional<UpdateFeedItem> newest;
  std::optional<AppVersion> newestVersion;
  for (const auto& item : items) {
    if (item.platform != "linux") continue;
    auto version = AppVersion::parse(item.version, item.build);
    // An entry whose version does not parse is passed over, so it does not spoil the rest of the
    // feed.
    if (!version || *version <= running) continue;
    if (!newestVersion || *version > *newestVersion) {
      newest = item;
      newestVersion = version;
    }
  }
  return newest;
}

// What progress.message holds depends on the phase: a version for installed and noUpdate, the
// whole sentence to show for failed.
std::string updateProgressText(const UpdateProgress& progress) {
  using Phase = UpdateProgress::Phase;
  switch (progress.phase) {
    case Phase::idle:
      return {};
    case Phase::checking:
      return "Checking for updates…";
    case Phase::downloading:
      // An unknown or zero size would leave nothing to divide by, so the text falls back to the
      // amount received.
      if (progress.expected && *progress.expected > 0) {
        // Whole-number division rounds down: 3 of 8 bytes is 300 / 8, shown as 37%. The cap holds
        // the figure at 100 if more arrives than was announced.
        auto percent = std::min<std::uint64_t>(100, progress.received * 100 / *progress.expected);
        return "Downloading the update… " + std::to_string(percent) + "%";
      }
      // A shift by 20 divides by 1,048,576, so 5,500,000 bytes show as 5 MB.
      return "Downloading the update… " + std::to_string(progress.received >> 20) + " MB";
    case Phase::installing:
      return "Installing the update…";
    case Phase::installed:
      return "Quarnel " + progress.message + " is installed. Restarting…";
    case Phase::noUpdate:
      return "Quarnel " + progress.message + " is the newest version for Linux.";
    case Phase::failed:
      return progress.message;
  }
  return {};
}

FeedUpdateLauncher::FeedUpdateLauncher(base::Executor& main, Dependencies dependencies)
    : main_(main),
      dependencies_(std::move(dependencies)),
      worker_(std::make_unique<base::SerialQueue>("update-check")) {}

// The order matters. Ending the lifetime first turns reports already posted into no-ops,
// cancelling lets a running transfer stop early, and the worker is joined last, while the members
// its task uses still exist.
FeedUpdateLauncher::~FeedUpdateLauncher() {
  lifetime_.end();
  cancel_.cancel();
  worker_.reset();  // joins the check in progress
}

std::optional<std::string> FeedUpdateLauncher::feedURL() const {
  if (!activeDownloadUrl_) return std::nullopt;
  return appcastFeedURL(*activeDownloadUrl_);
}

// The running version is fetched here, on the caller's thread, and passed to the worker by value.
// The task captures a bare `this`, which holds because the destructor joins the worker. A second
// launch queues behind the first.
void FeedUpdateLauncher::launchUpdate(const environment::AppUpdateInfo& info) {
  activeDownloadUrl_ = info.downloadUrl;
  ++checks_;
  base::log(base::LogLevel::debug, base::LogTag::Debug,
            "UpdateLauncher", "update launch for " + info.latestVersion + " (" + std::to_string(info.latestBuild) + ")");
  auto running = dependencies_.runningVersion ? dependencies_.runningVersion() : std::nullopt;
  worker_->post([this, url = info.downloadUrl, running] { check(url, running); });
}

// Called from the worker; progress_ itself is set only in tasks on the main executor. The watch is
// tested when the task runs, not when it is posted.
void FeedUpdateLauncher::publish(UpdateProgress progress) {
  main_.post([this, alive = lifetime_.watch(), progress = std::move(progress)]() mutable {
    if (alive) progress_.set(std::move(progress));
  });
}

// Runs on the worker. The installer, the address and the running version are checked before any
// request is sent, so a check that cannot succeed costs no download.
void FeedUpdateLauncher::check(std::string downloadUrl, std::optional<AppVersion> running) {
  using Phase = UpdateProgress::Phase;
  publish({Phase::checking, 0, std::nullopt, {}});
  try {
    const auto& installer = dependencies_.installer;
    if (!installer || !installer->available()) throw CheckFailed{std::string(UpdateInstaller::kNotAvailable)};
    auto feed = appcastFeedURL(downloadUrl);
    // The feed and the archive come over HTTPS only; the signature check guards the bytes,
    // HTTPS keeps what is offered (and that anything is offered) from being changed on the way.
    if (!feed || !isSecure(*feed)) {
      throw CheckFailed{"The update's address \"" + downloadUrl + "\" is not a secure (https) address; nothing was downloaded."};
    }
    if (!running) throw CheckFailed{"The running version of Quarnel is unknown, so no update can be chosen."};

    auto items = readFeed(*feed);
    if (!items) return;  // cancelled
    auto release = newestLinuxRelease(*items, *running);
    if (!release) {
      publish({Phase::noUpdate, 0, std::nullopt, running->description()});
      return;
    }
    // The feed may name any host for the archive, so the feed's own https address says nothing
    // about this one.
    if (!isSecure(release->archiveUrl)) {
      throw CheckFailed{"The update's archive \"" + release->archiveUrl + "\" is not at a secure (https) address; nothing was downloaded."};
    }
    // Refuses by the announced length before any transfer. A release without a length passes here
    // and is held to the same maximum while it downloads.
    if (release->length && *release->length > kMaximumArchiveBytes) {
      throw CheckFailed{"The update's archive is larger than Quarnel accepts; nothing was downloaded."};
    }
    auto archive = download(*release);
    if (!archive) return;  // cancelled
    installAndRelaunch(*archive, *release, *running);
  } catch (const CheckFailed& failure) {
    base::log(base::LogLevel::debug, base::LogTag::Debug, "UpdateLauncher", "update failed: " + failure.message);
    publish({Phase::failed, 0, std::nullopt, failure.message});
  }
}

// None means cancelled and nothing else; other failures throw CheckFailed. An empty list is a
// valid answer and ends as "no update".
std::optional<std::vector<UpdateFeedItem>> FeedUpdateLauncher::readFeed(const std::string& feed) {
  environment::HttpRequest request;
  request.url = feed;
  request.timeout = kFeedTimeout;
  request.reloadIgnoringLocalCache = true;
  environment::HttpResponse answer;
  try {
    answer = dependencies_.transport->send(request, cancel_);
  } catch (const environment::UrlError& error) {
    if (error.code() == environment::UrlErrorCode::cancelled) return std::nullopt;
    throw CheckFailed{"Could not read the update feed at " + feed + ": " + error.what() + " Try again later."};
  }
  if (answer.statusCode != 200) {
    throw CheckFailed{"The update feed at " + feed + " answered HTTP " + std::to_string(answer.statusCode) +
                      ". Try again later."};
  }
  try {
    return dependencies_.parseFeed(answer.body);
  } catch (const UpdateFeedError& error) {
    throw CheckFailed{"The update feed at " + feed + " cannot be read: " + error.what()};
  }
}

// The download, kept in memory: the installer checks the bytes it was given, so nothing on disk
// can change between the check and the unpacking.
std::optional<std::string> FeedUpdateLauncher::download(const UpdateFeedItem& release) {
  using Phase = UpdateProgress::Phase;
  std::string archive;
  // An announced length has already been held to kMaximumArchiveBytes by check(), so the memory
  // used for the archive is bounded either way.
  const std::uint64_t limit = release.length.value_or(kMaximumArchiveBytes);
  bool tooLarge = false;
  long status = 0;
  environment::HttpRequest request;
  request.url = release.archiveUrl;
  request.timeout = kDownloadSilence;
  std::uint64_t lastShown = 0;
  publish({Phase::downloading, 0, release.length, {}});
  try {
    auto response = dependencies_.transport->stream(
        request,
        [&](long statusCode, std::string_view chunk) {
          if (statusCode != 200) return false;
          // Tested before appending, so the buffer does not pass the limit: with a limit of 1000
          // and 900 held, a chunk of 200 is dropped and the transfer refused.
          if (archive.size() + chunk.size() > limit) {
            tooLarge = true;
            return false;
          }
          archive.append(chunk);
          // One progress report per 256 KiB keeps the main loop free during a fast download.
          if (archive.size() - lastShown >= (256U << 10)) {
            // Set to the actual size, not to a multiple of 256 KiB: with 100 KiB chunks the
            // reports come at 300 and 600 KiB.
            lastShown = archive.size();
            publish({Phase::downloading, archive.size(), release.length, {}});
          }
          return true;
        },
        cancel_);
    status = response.statusCode;
  } catch (const environment::UrlError& error) {
    if (error.code() == environment::UrlErrorCode::cancelled) return std::nullopt;
    throw CheckFailed{"The update's download failed: " + std::string(error.what()) + " Try again later."};
  }
  // A cancelled stream may also return normally, so this comes before the checks below, which
  // would report the partial archive as a failure.
  if (cancel_.isCancelled()) return std::nullopt;
  // Must precede the size check: the body of an error answer is not kept, so the empty archive
  // would otherwise be reported as a wrong size.
  if (status != 200) {
    throw CheckFailed{"The update's download answered HTTP " + std::to_string(status) + ". Try again later."};
  }
  // With an announced length the size must match exactly, so a download cut short is caught too;
  // without one only the upper limit applies.
  if (tooLarge || (release.length && archive.size() != *release.length)) {
    throw CheckFailed{"The update's download is not the size the feed gives; nothing was installed. Try again later."};
  }
  return archive;
}

// Rethrows the installer's error as CheckFailed, so that check() reports it like the failures of
// the earlier steps.
void FeedUpdateLauncher::installAndRelaunch(const std::string& archive, const UpdateFeedItem& release,
                                            const AppVersion& running) {
  using Phase = UpdateProgress::Phase;
  publish({Phase::installing, archive.size(), release.length, {}});
  fs::path folder;
  try {
    folder = dependencies_.installer->install(archive, release.signature,
                                              {release.version, release.build, release.platform}, running);
  } catch (const UpdateInstallError& error) {
    throw CheckFailed{error.what()};
  }
  // Only for display; if the version does not parse, the feed's own text is shown.
  auto version = AppVersion::parse(release.version, release.build);
  // The relaunch follows the report on the same turn of the main loop, so the window has said
  // what happens before the loop ends.
  UpdateProgress installed{Phase::installed, archive.size(), release.length,
                           version ? version->description() : release.version};
  main_.post([this, alive = lifetime_.watch(), installed, program = folder / "bin" / "quarnel"] {
    if (!alive) return;
    progress_.set(installed);
    if (dependencies_.relaunch) dependencies_.relaunch(program);
  });
}

// Works on the path's text alone: /opt/quarnel/versions/1.6.0+70/bin/quarnel gives /opt/quarnel,
// while /opt/quarnel/current/bin/quarnel gives none, because links are not followed. A caller that
// starts from the link has to resolve it first.
std::optional<fs::path> installRootOf(const fs::path& executable) {
  auto bin = executable.parent_path();
  auto version = bin.parent_path();
  auto versions = version.parent_path();
  if (bin.filename() != "bin" || version.filename().empty() || versions.filename() != "versions") return std::nullopt;
  return versions.parent_path();
}

}  // namespace quarnel::shell
