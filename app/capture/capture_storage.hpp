// Reading and pruning the capture sessions of a project on disk, below its "Captures" folder.
// No state and no cache: every answer comes from the file system at the time of the call, and
// a session whose file does not read counts as absent everywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/capture/capture_records.hpp"
#include "base/error.hpp"

namespace quarnel::vision {
struct Image;
}

namespace quarnel::capture {

class CaptureStorageError : public SystemError {
 public:
  using SystemError::SystemError;
};

// A video range with its file's absolute location.
struct ResolvedVideoRange {
  std::filesystem::path url;
  double startSeconds = 0;
  std::optional<double> endSeconds;
};

struct StoredCaptureSession {
  CaptureSession session;
  std::filesystem::path directory;
};

namespace CaptureStorage {

std::filesystem::path capturesFolder(const std::filesystem::path& project);
std::filesystem::path testFolder(const base::Uuid& testId, const std::filesystem::path& project);
std::filesystem::path sessionFolder(const CaptureSession& session, const std::filesystem::path& project);

// The session folders of a test, newest first by folder creation date (unknown dates count as
// the distant past; equal dates keep the listing order). Hidden entries and files are left out.
std::vector<std::filesystem::path> sessionDirectories(const base::Uuid& testId, const std::filesystem::path& project);
// The session of the newest folder only; an older folder is never tried in its place.
std::optional<CaptureSession> latestSession(const base::Uuid& testId, const std::filesystem::path& project);
std::optional<CaptureSession> readSession(const std::filesystem::path& sessionFolder);

std::optional<std::filesystem::path> videoURL(const CaptureSession& session, const std::filesystem::path& project);
std::vector<ResolvedVideoRange> resolvedVideoRanges(const CaptureSession& session,
                                                    const std::filesystem::path& project);
std::optional<vision::Image> loadFrameImage(const CapturedFrame& frame, const std::filesystem::path& sessionFolder);

std::vector<CaptureSession> loadSessions(const std::filesystem::path& testFolder);
std::vector<StoredCaptureSession> allSessions(const std::filesystem::path& project);
// Logical bytes of every non-hidden file below the folder; 0 when it does not exist.
std::int64_t directorySize(const std::filesystem::path& folder);

// Throws CaptureStorageError when the test folder exists and cannot be removed.
void deleteCaptures(const base::Uuid& testId, const std::filesystem::path& project);
// Keeps the `keep` newest session folders of the test; throws on the first removal failure.
void pruneExcessSessions(const base::Uuid& testId, const std::filesystem::path& project, int keep);
// Removes sessions that started before now minus `maxAgeDays` calendar days (local calendar),
// by the folder name computed from their record; throws only when "Captures" cannot be listed.
void pruneTestSessions(int maxAgeDays, const std::filesystem::path& project, base::Date now);
// Removes the oldest sessions by start time while the captures folder is above `maxBytes`;
// throws on the first removal failure.
void enforceTotalStorageLimit(const std::filesystem::path& project, std::int64_t maxBytes);

// The age cut-off: `days` calendar days before `now` in the local calendar.
base::Date ageCutoff(base::Date now, int days);

// The retention pass after a session closed, each step only when its setting is on and each
// step's failure dropped; `countOnly` runs just the first step (after a nested session).
void runRetention(const base::Uuid& testId, const std::filesystem::path& project,
                  const CaptureConfiguration& configuration, base::Date now, bool countOnly = false);

}  // namespace CaptureStorage

// The editor's capture queries for the test report: nothing while no project is open, even
// when the test's session folders exist.
bool hasCaptureSessions(const base::Uuid& testId, const std::optional<std::filesystem::path>& openProject);
std::optional<CaptureSession> latestCaptureSession(const base::Uuid& testId,
                                                   const std::optional<std::filesystem::path>& openProject);

}  // namespace quarnel::capture
