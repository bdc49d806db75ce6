/*
 * Finds, reads and deletes capture sessions on disk, laid out as project, captures folder, test
 * id, session folder. Reading is forgiving: a missing folder or an undecodable record gives an
 * empty result. Deleting goes through base::removeInside, which is given the project as the
 * boundary. runRetention() ties the deleting functions together, by count, then age, then total
 * size, and logs their storage errors.
 */
#include "app/capture/capture_storage.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "base/files.hpp"
#include "base/log.hpp"

namespace quarnel::capture::CaptureStorage {

namespace fs = std::filesystem;

namespace {


// Direct, non-hidden entries; nothing when the folder cannot be listed.
std::optional<std::vector<fs::path>> listEntries(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    if (!base::isHidden(it->path())) entries.push_back(it->path());
  }
  return entries;
}

// exists() follows links, so a link whose target is gone counts as absent, as does a path that
// cannot be examined.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// A project from a repository or an archive may carry links under "Captures"; nothing that
// deletes follows one out of the project, so a link is removed as the link it is at most.
void removeFolder(const fs::path& project, const fs::path& folder) {
  if (!base::removeInside(project, folder))
    throw CaptureStorageError("Could not remove " + folder.string() + ": it is not a folder of the project's own",
                              ENOTDIR);
}

}  // namespace

fs::path capturesFolder(const fs::path& project) { return project / kCapturesFolderName; }

fs::path testFolder(const base::Uuid& testId, const fs::path& project) {
  return capturesFolder(project) / testId.string();
}

fs::path sessionFolder(const CaptureSession& session, const fs::path& project) {
  return testFolder(session.testId, project) / session.folderName();
}

// Newest first, which latestSession() and pruneExcessSessions() both depend on. A test folder that
// leads out of the project counts as having no sessions.
std::vector<fs::path> sessionDirectories(const base::Uuid& testId, const fs::path& project) {
  const fs::path folder = testFolder(testId, project);
  if (!present(folder) || !base::staysInside(project, folder)) return {};
  auto entries = listEntries(folder);
  if (!entries) return {};
  // Holds each creation time, so it is read once per folder and not again at every comparison of
  // the sort.
  struct Dated {
    fs::path path;
    std::chrono::system_clock::time_point created;
  };
  std::vector<Dated> folders;
  for (const auto& entry : *entries) {
    std::error_code error;
    // symlink_status() looks at the entry itself, so a link to a folder is not taken for a
    // session.
    if (!fs::is_directory(fs::symlink_status(entry, error))) continue;
    // A folder without a known creation time sorts as the oldest, which also makes it the first to
    // go when the count is trimmed.
    folders.push_back({entry, base::birthTime(entry).value_or(std::chrono::system_clock::time_point::min())});
  }
  std::stable_sort(folders.begin(), folders.end(), [](const Dated& a, const Dated& b) { return a.created > b.created; });
  std::vector<fs::path> result;
  for (auto& dated : folders) result.push_back(std::move(dated.path));
  return result;
}

std::optional<CaptureSession> readSession(const fs::path& folder) {
  auto text = base::readFile(folder / kSessionFileName);
  return text ? decodeSessionFile(*text) : std::nullopt;
}

// Only the newest folder is tried. If its record cannot be read the result is empty, even when
// older sessions are intact.
std::optional<CaptureSession> latestSession(const base::Uuid& testId, const fs::path& project) {
  auto folders = sessionDirectories(testId, project);
  if (folders.empty()) return std::nullopt;
  return readSession(folders.front());
}

// Paths are relative to the captures folder and not to the session's own, since a nested session's
// range points into the outer test's folder. Ranges whose file is gone are dropped and the rest
// keep their order.
std::vector<ResolvedVideoRange> resolvedVideoRanges(const CaptureSession& session, const fs::path& project) {
  std::vector<ResolvedVideoRange> result;
  if (!session.videoRanges) return result;
  for (const auto& range : *session.videoRanges) {
    fs::path url = capturesFolder(project) / range.path;
    if (present(url)) result.push_back({std::move(url), range.startSeconds, range.endSeconds});
  }
  return result;
}

std::optional<fs::path> videoURL(const CaptureSession& session, const fs::path& project) {
  // A session that names its own file is answered by that file alone: if it is gone, the ranges
  // and the suite path are not tried.
  if (session.videoFileName) {
    fs::path url = sessionFolder(session, project) / *session.videoFileName;
    if (present(url)) return url;
    return std::nullopt;
  }
  if (auto ranges = resolvedVideoRanges(session, project); !ranges.empty()) return ranges.front().url;
  if (session.suiteVideoPath) {
    fs::path url = capturesFolder(project) / *session.suiteVideoPath;
    if (present(url)) return url;
  }
  return std::nullopt;
}

std::optional<vision::Image> loadFrameImage(const CapturedFrame& frame, const fs::path& folder) {
  auto bytes = base::readFile(folder / frame.imageFileName);
  if (!bytes) return std::nullopt;
  return vision::ImageUtils::imageFromData(*bytes);
}

std::vector<CaptureSession> loadSessions(const fs::path& folder) {
  std::vector<CaptureSession> sessions;
  if (!present(folder)) return sessions;
  auto entries = listEntries(folder);
  if (!entries) return sessions;
  for (const auto& entry : *entries)
    if (auto session = readSession(entry)) sessions.push_back(std::move(*session));
  return sessions;
}

// Keeps the folder each record was found in, so a caller can delete that very folder without
// deriving its name from the record.
std::vector<StoredCaptureSession> allSessions(const fs::path& project) {
  std::vector<StoredCaptureSession> result;
  const fs::path captures = capturesFolder(project);
  if (!present(captures)) return result;
  auto tests = listEntries(captures);
  if (!tests) return result;
  for (const auto& test : *tests) {
    auto sessions = listEntries(test);
    if (!sessions) continue;
    for (const auto& folder : *sessions)
      if (auto session = readSession(folder)) result.push_back({std::move(*session), folder});
  }
  return result;
}

std::int64_t directorySize(const fs::path& folder) {
  if (!present(folder)) return 0;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  if (error) return 0;
  std::int64_t total = 0;
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (base::isHidden(it->path())) {
      // Skipping the entry alone would not be enough: the next increment would still descend into
      // a hidden folder and count its files.
      it.disable_recursion_pending();
      continue;
    }
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const auto size = it->file_size(entryError);
    if (!entryError) total += static_cast<std::int64_t>(size);
  }
  return total;
}

void deleteCaptures(const base::Uuid& testId, const fs::path& project) {
  const fs::path folder = testFolder(testId, project);
  std::error_code error;
  // present() misses a link with no target, so the entry itself is checked too. A test with no
  // folder is left at that, without an error.
  if (present(folder) || fs::is_symlink(fs::symlink_status(folder, error))) removeFolder(project, folder);
}

void pruneExcessSessions(const base::Uuid& testId, const fs::path& project, int keep) {
  // At least the newest session is kept, whatever the caller passes. With keep = 2 and five
  // folders, those at index 2, 3 and 4 are removed.
  keep = std::max(keep, 1);
  auto folders = sessionDirectories(testId, project);
  for (std::size_t i = static_cast<std::size_t>(keep); i < folders.size(); ++i) removeFolder(project, folders[i]);
}

base::Date ageCutoff(base::Date now, int days) {
  // The calendar functions work in whole seconds. The fraction is set aside here and added back at
  // the end.
  const auto whole = std::chrono::floor<std::chrono::seconds>(now);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(whole);
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return now;
  // Calendar days, not multiples of 24 hours: across a daylight-saving change the wall-clock
  // time stays and the distance in hours differs by the change.
  local.tm_mday -= days;
  // Lets mktime() decide whether daylight saving applied on the earlier day. Keeping today's flag
  // could move the result by an hour.
  local.tm_isdst = -1;
  // mktime() also normalizes the day: 3 March minus 7 gives day -4, which becomes 24 February in a
  // common year.
  const std::time_t cut = std::mktime(&local);
  if (cut == static_cast<std::time_t>(-1)) return now;
  return std::chrono::system_clock::from_time_t(cut) + (now - whole);
}

void pruneTestSessions(int maxAgeDays, const fs::path& project, base::Date now) {
  const base::Date cutoff = ageCutoff(now, maxAgeDays);
  const fs::path captures = capturesFolder(project);
  if (!present(captures)) return;
  auto tests = listEntries(captures);
  if (!tests) throw CaptureStorageError("Could not list " + captures.string(), errno);
  for (const auto& test : *tests) {
    if (!base::staysInside(project, test)) continue;
    for (const auto& session : loadSessions(test)) {
      // A session that started exactly at the cutoff stays.
      if (!(session.startTime < cutoff)) continue;
      // A folder named otherwise (another time zone) simply stays.
      const auto folder = test / session.folderName();
      // The result is ignored, unlike in removeFolder(), so one folder that cannot be removed does
      // not end the pass.
      base::removeInside(project, folder);
    }
  }
}

// Deletes the oldest sessions first until the total fits. With a limit of 100 MB, 130 MB in use
// and oldest sessions of 20 and 15 MB, the total goes to 110, then 95, and the loop stops. Files
// outside a readable session count towards the total but are not candidates.
void enforceTotalStorageLimit(const fs::path& project, std::int64_t maxBytes) {
  std::int64_t total = directorySize(capturesFolder(project));
  if (total <= maxBytes) return;
  auto sessions = allSessions(project);
  std::stable_sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
    return a.session.startTime < b.session.startTime;
  });
  for (const auto& stored : sessions) {
    if (total <= maxBytes) break;
    if (!base::staysInside(project, stored.directory)) continue;
    // Measured before the removal, because a folder that no longer exists has size 0.
    const std::int64_t size = directorySize(stored.directory);
    removeFolder(project, stored.directory);
    total -= size;
  }
}

// A limit of zero or less turns its step off. The size step runs last, so it measures what the
// other two left.
void runRetention(const base::Uuid& testId, const fs::path& project, const CaptureConfiguration& configuration,
                  base::Date now, bool countOnly) {
  // Each step's failure is dropped so the next still runs; retention never reaches the user.
  auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const CaptureStorageError& error) {
      base::log(base::LogLevel::debug, base::LogTag::Capture, "CaptureStorage", std::string("Retention step failed: ") + error.what());
    }
  };
  if (configuration.maxSessionsPerTest > 0)
    attempt([&] { pruneExcessSessions(testId, project, configuration.maxSessionsPerTest); });
  // Stops before the steps that go through the sessions of the whole project and not just this
  // test's.
  if (countOnly) return;
  if (configuration.maxSessionAgeDays >= 1)
    attempt([&] { pruneTestSessions(configuration.maxSessionAgeDays, project, now); });
  if (configuration.maxTotalStorageBytes > 0)
    attempt([&] { enforceTotalStorageLimit(project, configuration.maxTotalStorageBytes); });
}

}  // namespace quarnel::capture::CaptureStorage

namespace quarnel::capture {

// Counts folders without reading their records, so it can be true while latestCaptureSession()
// returns nothing.
bool hasCaptureSessions(const base::Uuid& testId, const std::optional<std::filesystem::path>& openProject) {
  return openProject && !CaptureStorage::sessionDirectories(testId, *openProject).empty();
}

std::optional<CaptureSession> latestCaptureSession(const base::Uuid& testId,
                                                   const std::optional<std::filesystem::path>& openProject) {
  if (!openProject) return std::nullopt;
  return CaptureStorage::latestSession(testId, *openProject);
}

}  // namespace quarnel::capture
