#include "mcp/result_file_store.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope.hpp"
#include "mcp/testing/test_clock.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kId = "0b5f8a3e-7c1d-4e2a-9f6b-3d8c2a1e4f70";

class ResultFileStoreTest : public ::testing::Test {
 protected:
  fs::path envelope() const { return core::AgentRunResult::fileURL(kId); }
  void writeEnvelope(const std::string& text) {
    core::AgentPaths::ensureAgentResultsDirectoryExists();
    base::writeFileAtomically(envelope(), text);
  }
  // The same file written over, as a writer that does not replace it would.
  void rewriteInPlace(const std::string& text) {
    int fd = ::open(envelope().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  ResultFileStore::Outcome poll(std::int64_t wait, std::vector<std::string>* updates = nullptr) {
    return ResultFileStore::poll(kId, wait, [&](const ResultFileStore::Snapshot& s) {
      if (updates) updates->push_back(s.status);
    }, clock);
  }

  testing::TemporaryHome home;
  ScriptedClock clock{std::chrono::system_clock::now()};
};

TEST_F(ResultFileStoreTest, TerminalFollowsAnExplicitFlagElseTheStatus) {
  struct Case {
    const char* text;
    bool terminal;
  };
  for (auto [text, terminal] : std::vector<Case>{{R"({"status":"running"})", false},
                                                  {R"({"status":"passed"})", true},
                                                  {R"({"status":"passed","terminal":false})", false},
                                                  {R"({"status":"running","terminal":"yes"})", false},
                                                  {R"({"status":"cancelled","terminal":"no"})", true}}) {
    SCOPED_TRACE(text);
    writeEnvelope(text);
    auto snapshot = ResultFileStore::parse(envelope().string());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->terminal, terminal);
    EXPECT_EQ(snapshot->rawJSON, text);
    EXPECT_TRUE(snapshot->modifiedAt);
  }
}

TEST_F(ResultFileStoreTest, ZeroWaitReadsOnceAndReportsAnUpdateOnlyWhenNotTerminal) {
  std::vector<std::string> updates;
  writeEnvelope(R"({"status":"running"})");
  auto outcome = poll(0, &updates);
  ASSERT_TRUE(std::holds_alternative<ResultFileStore::Snapshot>(outcome));
  EXPECT_EQ(updates, std::vector<std::string>{"running"});
  EXPECT_EQ(clock.sleeps, 0);

  updates.clear();
  writeEnvelope(R"({"status":"failed"})");
  outcome = poll(0, &updates);
  EXPECT_EQ(std::get<ResultFileStore::Snapshot>(outcome).status, "failed");
  EXPECT_TRUE(updates.empty());
}

TEST_F(ResultFileStoreTest, ReturnsSoonAfterTheEnvelopeTurnsTerminal) {
  std::vector<std::string> updates;
  writeEnvelope(R"({"status":"queued"})");
  auto start = clock.now();
  clock.onSleep = [&](base::Date now) {
    if (now - start == 1s) writeEnvelope(R"({"status":"running","progress":{}})");
    if (now - start == 2s) writeEnvelope(R"({"status":"passed"})");
  };
  auto outcome = poll(120, &updates);
  EXPECT_EQ(std::get<ResultFileStore::Snapshot>(outcome).status, "passed");
  EXPECT_EQ(updates, (std::vector<std::string>{"queued", "running"}));
  EXPECT_EQ(clock.now() - start, 2s);
}

// The same bytes written over the file in place, its time set back: the stamp is unchanged, so
// the wait does not read it again; the answer at the deadline is the file as it is then.
TEST_F(ResultFileStoreTest, AnUnchangedStampIsNotReadAgainUntilTheAnswer) {
  writeEnvelope(R"({"status":"running"})");
  struct stat info {};
  ASSERT_EQ(::stat(envelope().c_str(), &info), 0);
  clock.onSleep = [&](base::Date) {
    rewriteInPlace(R"({"status":"rUnning"})");
    timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, envelope().c_str(), times, 0);
  };
  std::vector<std::string> updates;
  auto outcome = poll(2, &updates);
  EXPECT_EQ(std::get<ResultFileStore::Snapshot>(outcome).status, "rUnning");
  EXPECT_EQ(updates, std::vector<std::string>{"running"});
  EXPECT_EQ(clock.sleeps, 4);  // 0.5 s apart, the last one cut to the deadline
}

// The application replaces the envelope whole. Two versions written within one tick of the file
// system's clock, at the same size, have the same time and size: the new one must still be read,
// and a terminal one answered at once, not the version before it after the whole wait.
TEST_F(ResultFileStoreTest, AReplacedEnvelopeIsReadThoughItsTimeAndSizeAreThoseBeforeIt) {
  writeEnvelope(R"({"status":"running"})");
  struct stat info {};
  ASSERT_EQ(::stat(envelope().c_str(), &info), 0);
  auto replaceKeepingTheStamp = [&](const std::string& text) {
    base::writeFileAtomically(envelope(), text);
    timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, envelope().c_str(), times, 0);
  };
  int sleeps = 0;
  clock.onSleep = [&](base::Date) {
    ++sleeps;
    if (sleeps == 1) replaceKeepingTheStamp(R"({"status":"rUnning"})");
    if (sleeps == 2) replaceKeepingTheStamp(R"({"status":"passed"} )");  // the same size
  };
  std::vector<std::string> updates;
  auto outcome = poll(120, &updates);
  EXPECT_EQ(std::get<ResultFileStore::Snapshot>(outcome).status, "passed");
  EXPECT_EQ(updates, (std::vector<std::string>{"running", "rUnning"}));
  EXPECT_EQ(clock.sleeps, 2);
}

TEST_F(ResultFileStoreTest, AnEnvelopeThatFailedToParseIsReadAgainOnceItsStampChangesAndAtTheAnswer) {
  writeEnvelope(R"({"status":"running"!)");
  struct stat info {};
  ASSERT_EQ(::stat(envelope().c_str(), &info), 0);
  std::vector<std::string> updates;
  clock.onSleep = [&](base::Date) {
    // Mended in place with the same size and time: not read during the wait, but answered.
    rewriteInPlace(R"({"status":"running"})");
    timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, envelope().c_str(), times, 0);
  };
  EXPECT_EQ(std::get<ResultFileStore::Snapshot>(poll(1, &updates)).status, "running");
  EXPECT_TRUE(updates.empty());

  writeEnvelope(R"({"status":"running"!)");
  clock.onSleep = nullptr;
  EXPECT_TRUE(std::holds_alternative<ResultFileStore::Unreadable>(poll(1)));  // broken to the end

  writeEnvelope(R"({"status":"running"!)");
  int sleeps = 0;
  clock.onSleep = [&](base::Date) {
    if (++sleeps == 1) writeEnvelope(R"({"status":"running" })");  // mended, and one byte longer
  };
  EXPECT_EQ(std::get<ResultFileStore::Snapshot>(poll(1, &updates)).status, "running");
  EXPECT_EQ(updates, std::vector<std::string>{"running"});
}

TEST_F(ResultFileStoreTest, TellsUnreadablePendingAndUnknownApart) {
  writeEnvelope("");  // empty counts as absent
  EXPECT_TRUE(std::holds_alternative<ResultFileStore::Unknown>(poll(1)));

  writeEnvelope("{not json");
  auto unreadable = poll(1);
  ASSERT_TRUE(std::holds_alternative<ResultFileStore::Unreadable>(unreadable));
  EXPECT_EQ(std::get<ResultFileStore::Unreadable>(unreadable).path, envelope().string());

  writeEnvelope(R"({"status":7})");
  EXPECT_TRUE(std::holds_alternative<ResultFileStore::Unreadable>(poll(0)));

  // A good version earlier in the same call wins over a broken later one.
  writeEnvelope(R"({"status":"running"})");
  clock.onSleep = [&](base::Date) { writeEnvelope("{broken"); };
  EXPECT_EQ(std::get<ResultFileStore::Snapshot>(poll(1)).status, "running");
  clock.onSleep = nullptr;
  fs::remove(envelope());

  core::AgentPaths::ensureAgentRunRequestsDirectoryExists();
  auto requests = core::AgentPaths::agentRunRequestsDirectory();
  base::writeFileAtomically(requests / (kId + ".explorerequest.json"), "{}");
  EXPECT_TRUE(std::holds_alternative<ResultFileStore::Unknown>(poll(0)));
  base::writeFileAtomically(requests / (kId + ".runrequest.json"), "{}");
  EXPECT_TRUE(std::holds_alternative<ResultFileStore::Pending>(poll(0)));
  fs::remove(requests / (kId + ".runrequest.json"));

  core::AgentPaths::ensureAgentImportsDirectoryExists();
  auto imports = core::AgentPaths::agentImportsDirectory();
  base::writeFileAtomically(imports / "Shop-Login.quarnel.json", "{\"requestId\":\"" + kId + "\"}");
  EXPECT_TRUE(std::holds_alternative<ResultFileStore::Pending>(poll(0)));
  fs::remove(imports / "Shop-Login.quarnel.json");
  base::writeFileAtomically(imports / ("Shop-Login-" + kId + ".json"), "{}");  // no ".quarnel" in the name
  EXPECT_TRUE(std::holds_alternative<ResultFileStore::Unknown>(poll(0)));
}

}  // namespace
}  // namespace quarnel::mcp
