#include "base/log_file.hpp"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

namespace fs = std::filesystem;

TEST(MaskSecrets, MasksWhatLooksLikeASecretAndNothingElse) {
  struct Case {
    const char* line;
    const char* masked;
  };
  for (auto [line, masked] : std::vector<Case>{
           {"[API] Authorization: Bearer abc.DEF-123_x", "[API] Authorization: <redacted>"},
           {"[Auth] header Basic dXNlcjpwYXNz sent", "[Auth] header <redacted> sent"},
           {"[Auth] got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.c2lnbmF0dXJl back",
            "[Auth] got <redacted> back"},
           {R"([API] body {"idToken":"opaque-123","count":2})", R"([API] body {"idToken":<redacted>,"count":2})"},
           {R"([API] text "{\"token\":\"t-9\"}")", R"([API] text "{\"token\":<redacted>}")"},
           {"[API] X-Id-Token: opaque-123", "[API] X-Id-Token: <redacted>"},
           {"[Auth] password=hunter2&user=ada", "[Auth] password=<redacted>&user=ada"},
           {R"([Auth] {"refresh_token" : "r-1 with blanks"})", R"([Auth] {"refresh_token" : <redacted>})"},
           {"[Upload] key AKIAIOSFODNN7EXAMPLE used", "[Upload] key <redacted> used"},
           {"[API] SecretAccessKey=wJalrXUtnFEMI/K7MDENG", "[API] SecretAccessKey=<redacted>"},
           {"[Tap] 'Log in' resolved by text match at (0.50, 0.91)",
            "[Tap] 'Log in' resolved by text match at (0.50, 0.91)"},
           {"[TestExecution] step 3 'Enter password' started", "[TestExecution] step 3 'Enter password' started"},
       }) {
    SCOPED_TRACE(line);
    EXPECT_EQ(maskSecrets(line), masked);
  }
}

class LogFile : public ::testing::Test {
 protected:
  void TearDown() override { setLogSink(nullptr); }
  std::string read(const fs::path& file) { return readFile(file).value_or(""); }

  testing::TemporaryHome home;
  fs::path file = home.root() / "logs" / "quarnel.log";
};

// The file is the record: stamped lines at info and above, through the same log() every
// module calls, and a secret never reaches it.
TEST_F(LogFile, LinesAreStampedAndNoSecretLandsInTheFile) {
  setLogSink(makeLogFileSink({.file = file, .alsoStandardError = false}));
  log(LogLevel::info, LogTag::TestExecution, "TestRun", "Step 1/3 'Tap Log in' started");
  log(LogLevel::debug, LogTag::Tap, "TapPipeline", "candidate list of 40 words");
  log(LogLevel::warn, LogTag::InferenceClient, "InferenceClient", "request triangulation: HTTP 500 with Authorization: Bearer sk-live-99");
  log(LogLevel::error, LogTag::Auth, "AuthManager", R"(refresh answered {"accessToken":"at-123","expiresIn":3600})");
  auto text = read(file);
  const std::regex stamp(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[(info|warning|error)\] )");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
    EXPECT_TRUE(std::regex_search(lines.back(), stamp)) << lines.back();
  }
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_NE(lines[0].find("[info] [TestExecution] \u2139\uFE0F [TestRun] Step 1/3 'Tap Log in' started"), std::string::npos);
  EXPECT_NE(lines[1].find("[warning] [InferenceClient] \u26A0\uFE0F [InferenceClient] request triangulation: HTTP 500"),
            std::string::npos);
  for (const char* secret : {"sk-live-99", "at-123"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  EXPECT_NE(text.find("\"expiresIn\":3600"), std::string::npos);
}

TEST_F(LogFile, RotatesAtItsSizeKeepingAFewOlderFiles) {
  setLogSink(makeLogFileSink({.file = file, .rotationBytes = 1000, .keptFiles = 2, .alsoStandardError = false}));
  for (int i = 0; i < 100; ++i) log(LogLevel::info, LogTag::Pipeline, "Pipeline", "line " + std::to_string(i) + std::string(40, '.'));
  EXPECT_LE(fs::file_size(file), 1000u);
  EXPECT_TRUE(fs::exists(home.root() / "logs" / "quarnel.1.log"));
  EXPECT_TRUE(fs::exists(home.root() / "logs" / "quarnel.2.log"));
  EXPECT_FALSE(fs::exists(home.root() / "logs" / "quarnel.3.log"));
  EXPECT_NE(read(file).find("line 99"), std::string::npos);
}

TEST_F(LogFile, AFileThatCannotBeOpenedIsAnError) {
  writeFileAtomically(home.root() / "logs", "a file where the folder belongs");
  EXPECT_THROW(makeLogFileSink({.file = file}), FileError);
}

}  // namespace
}  // namespace quarnel::base
