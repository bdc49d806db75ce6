/*
 * Exercises line formatting and file rotation without starting the process-wide queue or its
 * thread. The file cases call RotatingLogFile directly on paths under a temporary home. In the
 * rotation case each step depends on the file left by the step before, so their order matters.
 */
#include "mcp/logger.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;

TEST(LoggerLine, IsTimeLevelAndMessageAsGiven) {
  auto line = Logger::formatLine("WARN", "two\nlines");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[WARN\] two\nlines\n)")))
      << line;
}

TEST(RotatingLogFile, MovesTheFileAsideOnlyOnceItIsPastOneMebibyte) {
  testing::TemporaryHome home;
  RotatingLogFile log(home.root() / "mcp.log");
  EXPECT_EQ(log.rotatedFile(), home.root() / "mcp.1.log");

  log.append("first\n");
  EXPECT_EQ(base::readFile(log.file()), "first\n");

  base::writeFileAtomically(log.file(), std::string(RotatingLogFile::kRotationThreshold, 'x'));
  log.append("stays\n");  // exactly the threshold: no rotation
  EXPECT_FALSE(fs::exists(log.rotatedFile()));
  EXPECT_EQ(fs::file_size(log.file()), RotatingLogFile::kRotationThreshold + 6);

  // The log now holds 1048582 bytes, past the 1048576 threshold, so the next append rotates and
  // has to replace this older copy.
  base::writeFileAtomically(log.rotatedFile(), "older copy");
  log.append("fresh\n");
  EXPECT_EQ(base::readFile(log.file()), "fresh\n");
  EXPECT_EQ(fs::file_size(log.rotatedFile()), RotatingLogFile::kRotationThreshold + 6);
}

TEST(RotatingLogFile, SwallowsAMissingFolder) {
  testing::TemporaryHome home;
  RotatingLogFile log(home.root() / "gone" / "mcp.log");
  log.append("lost\n");
  EXPECT_FALSE(fs::exists(log.file()));
}

}  // namespace
}  // namespace quarnel::mcp
