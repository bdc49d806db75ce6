/*
 * Checks that the view model finds a run's capture session by id, using a temporary project that
 * holds two valid sessions and one unreadable session file.
 */
#include <gtest/gtest.h>

#include "app/capture/testing/capture_fixtures.hpp"
#include "app/history/run_history_view_model.hpp"
#include "app/history/testing/history_fixtures.hpp"

namespace quarnel::history {
namespace {

namespace fs = std::filesystem;

TEST(RunHistoryCaptureSession, SelectingARunFindsItsSessionByIdAmongTheTestsFolders) {
  capture::testing::TemporaryFolder project;
  const auto testId = *base::Uuid::parse("0F3C2A10-8D1E-4B5A-9C7D-2E6F4A3B1C00");
  const auto start = *base::parseIso8601("2025-03-14T08:00:00Z");
  auto wanted = capture::testing::makeSession(start, testId.string());
  // Both sessions belong to the same test, so matching on the test id alone could not tell them
  // apart.
  auto other = capture::testing::makeSession(start + std::chrono::minutes(5), testId.string());
  capture::testing::storeSession(project.path(), wanted);
  capture::testing::storeSession(project.path(), other);
  // The session file in this folder holds a lone opening brace, which is not valid JSON; the
  // search has to pass over it.
  const auto broken = capture::CaptureStorage::testFolder(testId, project.path()) / "broken";
  fs::create_directories(broken);
  base::writeFileAtomically(broken / capture::kSessionFileName, "{");

  HistoryStorage storage;
  RunHistoryViewModel model(storage, testId, project.path());
  auto record = testing::run(testId, TestRunStatus::passed, start);
  EXPECT_FALSE(model.loadCaptureSession(record));  // the run names no session
  record.captureSessionId = wanted.id;
  model.selectRun(record);
  ASSERT_TRUE(model.selectedCaptureSession.value());
  EXPECT_EQ(model.selectedCaptureSession.value()->id, wanted.id);
  // A new random id matches neither stored session, so this selection must clear the one found
  // before.
  record.captureSessionId = base::Uuid::random();
  model.selectRun(record);
  EXPECT_FALSE(model.selectedCaptureSession.value());
}

}  // namespace
}  // namespace quarnel::history
