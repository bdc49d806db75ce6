#include "base/log.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

struct Captured {
  LogLevel level;
  LogTag tag;
  std::string component;
  std::string message;
  std::string text;
  std::string line;
};

// Deliberately unlocked: log() promises to call a sink from one thread at a time.
class CapturingSink final : public LogSink {
 public:
  void write(const LogEntry& entry) override {
    entries.push_back({entry.level, entry.tag, std::string(entry.component), std::string(entry.message),
                       std::string(entry.text), std::string(entry.line)});
  }
  std::vector<Captured> entries;
};

class Log : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = setLogSink(sink_); }
  void TearDown() override { setLogSink(previous_); }

  std::shared_ptr<CapturingSink> sink_ = std::make_shared<CapturingSink>();

 private:
  std::shared_ptr<LogSink> previous_;
};

// Every message is built here: the level's marker, then the component in brackets, then the
// text; a text sink's line puts the tag before it.
TEST_F(Log, EveryMessageCarriesTheLevelsMarkerAndTheComponentsName) {
  struct Case { LogLevel level; const char* text; const char* marker; };
  const std::vector<Case> cases{
      {LogLevel::info, "Started", "\u2139\uFE0F "},      {LogLevel::debug, "tick", "\U0001F41B "},
      {LogLevel::error, "disk full", "\u274C "},          {LogLevel::warn, "No text found", "\u26A0\uFE0F "},
      {LogLevel::success, "Stored tokens", "\u2705 "},    {LogLevel::network, "GET /v1", "\U0001F310 "},
      {LogLevel::upload, "sent", "\U0001F4E4 "},          {LogLevel::info, "", "\u2139\uFE0F "},
      {LogLevel::info, "two\nlines", "\u2139\uFE0F "},
  };
  for (const auto& c : cases) log(c.level, LogTag::AgentMCPStateWriter, "AgentContext", c.text);
  ASSERT_EQ(sink_->entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& got = sink_->entries[i];
    SCOPED_TRACE(got.line);
    EXPECT_EQ(logLevelMarker(cases[i].level), cases[i].marker);
    EXPECT_EQ(got.level, cases[i].level);
    EXPECT_EQ(got.tag, LogTag::AgentMCPStateWriter);
    EXPECT_EQ(got.component, "AgentContext");
    EXPECT_EQ(got.message, std::string("[AgentContext] ") + cases[i].text);
    EXPECT_EQ(got.text, cases[i].marker + got.message);
    EXPECT_EQ(got.line, "[AgentMCPStateWriter] " + got.text);
  }
}

// A writer handed whole messages: the component comes from the message's brackets, or is the
// tag's name; a marker it opens with is the level.
TEST_F(Log, AWholeMessageKeepsItsComponentAndNeverGoesWithoutOne) {
  struct Case { LogLevel level; const char* message; LogLevel wantLevel; const char* component; const char* text; };
  const std::vector<Case> cases{
      {LogLevel::warn, "[Bootstrap] Refresh failed for staging: timeout", LogLevel::warn, "Bootstrap",
       "\u26A0\uFE0F [Bootstrap] Refresh failed for staging: timeout"},
      {LogLevel::info, "\U0001F4E4 [Uploader] sent", LogLevel::upload, "Uploader", "\U0001F4E4 [Uploader] sent"},
      {LogLevel::info, "\u2705 [Auth] Stored tokens", LogLevel::success, "Auth", "\u2705 [Auth] Stored tokens"},
      {LogLevel::info, "auto-connect failed: busy", LogLevel::info, "Upload", "\u2139\uFE0F [Upload] auto-connect failed: busy"},
      {LogLevel::error, "[ spaced] x", LogLevel::error, "Upload", "\u274C [Upload] [ spaced] x"},
      {LogLevel::debug, "\U0001F41B [Multi-instance 6F1C] hello", LogLevel::debug, "Multi-instance 6F1C",
       "\U0001F41B [Multi-instance 6F1C] hello"},
      {LogLevel::debug, "", LogLevel::debug, "Upload", "\U0001F41B [Upload] "},
  };
  for (const auto& c : cases) logMessage(c.level, LogTag::Upload, c.message);
  ASSERT_EQ(sink_->entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].message);
    EXPECT_EQ(sink_->entries[i].level, cases[i].wantLevel);
    EXPECT_EQ(sink_->entries[i].component, cases[i].component);
    EXPECT_EQ(sink_->entries[i].text, cases[i].text);
  }
  // A name known only at run time that does not fit gives way to the tag's.
  log(LogLevel::info, LogTag::Scheduler, LogComponent::named("[Oops]"), "x");
  log(LogLevel::info, LogTag::Scheduler, LogComponent::named("FileWatcher"), "y");
  EXPECT_EQ(sink_->entries[cases.size()].text, "\u2139\uFE0F [Scheduler] x");
  EXPECT_EQ(sink_->entries[cases.size() + 1].text, "\u2139\uFE0F [FileWatcher] y");
}

// A name written in the source is checked as it compiles.
static_assert(LogComponent::fits("ActiveTargetCoordinator") && LogComponent::fits("Multi-instance 6F1C"));
static_assert(!LogComponent::fits("") && !LogComponent::fits("[Tap]") && !LogComponent::fits(" Tap"));

TEST(LogTagName, IsTheCaseNameSaveForTheHyphenatedOne) {
  struct Case { LogTag tag; const char* name; };
  for (auto [tag, name] : std::vector<Case>{{LogTag::Pipeline, "Pipeline"},
                                            {LogTag::ScrollBrain, "ScrollBrain"},
                                            {LogTag::Auth, "Auth"},
                                            {LogTag::webclip, "webclip"},
                                            {LogTag::SelfAuthor, "Self-Author"},
                                            {LogTag::CostDashboard, "CostDashboard"}}) {
    EXPECT_EQ(logTagName(tag), name);
  }
}

TEST_F(Log, SinkIsCalledOneThreadAtATime) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) log(LogLevel::info, LogTag::Scheduler, "Ticker", "tick");
    });
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(sink_->entries.size(), 1600u);
  for (const auto& entry : sink_->entries) ASSERT_EQ(entry.line, "[Scheduler] \u2139\uFE0F [Ticker] tick");
}

TEST_F(Log, ReplacingTheSinkReturnsThePreviousAndNullRestoresStandardError) {
  auto second = std::make_shared<CapturingSink>();
  EXPECT_EQ(setLogSink(second), sink_);
  log(LogLevel::info, LogTag::Auth, "Test", "to second");

  EXPECT_EQ(setLogSink(nullptr), second);
  ::testing::internal::CaptureStderr();
  log(LogLevel::warn, LogTag::CloudSync, "Test", "to standard error");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[CloudSync] \u26A0\uFE0F [Test] to standard error\n");

  EXPECT_TRUE(sink_->entries.empty());
  ASSERT_EQ(second->entries.size(), 1u);
  EXPECT_EQ(second->entries[0].line, "[Auth] \u2139\uFE0F [Test] to second");
}

}  // namespace
}  // namespace quarnel::base
