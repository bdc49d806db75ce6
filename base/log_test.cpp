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
  std::string message;
  std::string line;
};

// Deliberately unlocked: log() promises to call a sink from one thread at a time.
class CapturingSink final : public LogSink {
 public:
  void write(const LogEntry& entry) override {
    entries.push_back({entry.level, entry.tag, std::string(entry.message), std::string(entry.line)});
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

TEST_F(Log, LineBeginsWithTheComponentTagInBrackets) {
  struct Case { LogLevel level; LogTag tag; const char* message; const char* line; };
  const std::vector<Case> cases{
      {LogLevel::info, LogTag::Pipeline, "Started", "[Pipeline] Started"},
      {LogLevel::warn, LogTag::OCR, "No text found", "[OCR] No text found"},
      {LogLevel::error, LogTag::AgentMCPStateWriter, "[AgentContext] Failed to persist context: disk full",
       "[AgentMCPStateWriter] [AgentContext] Failed to persist context: disk full"},
      {LogLevel::debug, LogTag::Debug, "", "[Debug] "},
      {LogLevel::info, LogTag::InferenceClient, "two\nlines", "[InferenceClient] two\nlines"},
  };
  for (const auto& c : cases) log(c.level, c.tag, c.message);
  ASSERT_EQ(sink_->entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(sink_->entries[i].level, cases[i].level);
    EXPECT_EQ(sink_->entries[i].tag, cases[i].tag);
    EXPECT_EQ(sink_->entries[i].message, cases[i].message);
    EXPECT_EQ(sink_->entries[i].line, cases[i].line);
  }
}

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
      for (int i = 0; i < 200; ++i) log(LogLevel::info, LogTag::Scheduler, "tick");
    });
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(sink_->entries.size(), 1600u);
  for (const auto& entry : sink_->entries) ASSERT_EQ(entry.line, "[Scheduler] tick");
}

TEST_F(Log, ReplacingTheSinkReturnsThePreviousAndNullRestoresStandardError) {
  auto second = std::make_shared<CapturingSink>();
  EXPECT_EQ(setLogSink(second), sink_);
  log(LogLevel::info, LogTag::Auth, "to second");

  EXPECT_EQ(setLogSink(nullptr), second);
  ::testing::internal::CaptureStderr();
  log(LogLevel::warn, LogTag::CloudSync, "to standard error");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[CloudSync] to standard error\n");

  EXPECT_TRUE(sink_->entries.empty());
  ASSERT_EQ(second->entries.size(), 1u);
  EXPECT_EQ(second->entries[0].line, "[Auth] to second");
}

}  // namespace
}  // namespace quarnel::base
