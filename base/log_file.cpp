#include "base/log_file.hpp"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <regex>
#include <system_error>

#include "base/files.hpp"

namespace quarnel::base {
namespace {

spdlog::level::level_enum levelOf(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return spdlog::level::debug;
    case LogLevel::info: return spdlog::level::info;
    case LogLevel::warn: return spdlog::level::warn;
    case LogLevel::error: return spdlog::level::err;
    case LogLevel::success:
    case LogLevel::network:
    case LogLevel::upload: return spdlog::level::info;
  }
  return spdlog::level::info;
}

class LogFileSink final : public LogSink {
 public:
  explicit LogFileSink(const LogFileOptions& options) : alsoStandardError_(options.alsoStandardError) {
    std::error_code error;
    std::filesystem::create_directories(options.file.parent_path(), error);
    try {
      auto file = std::make_shared<spdlog::sinks::rotating_file_sink_st>(options.file.string(), options.rotationBytes,
                                                                          options.keptFiles);
      logger_ = std::make_unique<spdlog::logger>("quarnel", std::move(file));
    } catch (const std::exception& failure) {
      throw FileError("Cannot open the log file " + options.file.string() + ": " + failure.what());
    }
    logger_->set_formatter(std::make_unique<spdlog::pattern_formatter>("[%Y-%m-%dT%H:%M:%SZ] [%l] %v",
                                                                       spdlog::pattern_time_type::utc));
    logger_->set_level(spdlog::level::info);
    // Every line reaches the disk at once: after a crash or a kill the file is the record.
    logger_->flush_on(spdlog::level::trace);
  }

  void write(const LogEntry& entry) override {
    const std::string line = maskSecrets(entry.line);
    if (entry.level != LogLevel::debug) {
      try {
        logger_->log(levelOf(entry.level), "{}", line);
      } catch (const std::exception&) {
        // A full disk loses the line for the file only; logging never fails its caller.
      }
    }
    if (alsoStandardError_) {
      std::string text = line + '\n';
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    }
  }

 private:
  bool alsoStandardError_;
  std::unique_ptr<spdlog::logger> logger_;
};

}  // namespace

std::shared_ptr<LogSink> makeLogFileSink(const LogFileOptions& options) { return std::make_shared<LogFileSink>(options); }

namespace {

// Whether `text` holds any of `words`, without regard to case (each word given in lower case).
bool holdsAnyWord(std::string_view text, std::initializer_list<std::string_view> words) {
  std::string lower(text);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto word : words) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// Each pattern runs only on a line that holds the word it starts from, and is compiled the
// first time one does: most lines hold none, and a start logs a few dozen of them on the main
// thread before the window's first frame.
std::string maskSecrets(std::string_view line) {
  std::string text(line);
  if (holdsAnyWord(text, {"bearer", "basic"})) {
    static const std::regex credentials(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+)", std::regex::icase);
    text = std::regex_replace(text, credentials, "<redacted>");
  }
  if (text.find("eyJ") != std::string::npos) {
    static const std::regex webToken(R"(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)");
    text = std::regex_replace(text, webToken, "<redacted>");
  }
  if (text.find("AKIA") != std::string::npos || text.find("ASIA") != std::string::npos) {
    static const std::regex accessKeyId(R"(\b(AKIA|ASIA)[0-9A-Z]{16}\b)");
    text = std::regex_replace(text, accessKeyId, "<redacted>");
  }
  // A named value needs its separator: a line without ":" or "=" (such as the secret store's
  // notice at a start without a keyring) is not worth the pattern's compilation.
  if (text.find_first_of(":=") != std::string::npos &&
      holdsAnyWord(text, {"token", "secret", "password", "passwd", "apikey", "api_key", "api-key", "private_key",
                          "access_key", "credential", "signature", "authorization", "session_key"})) {
    // A name, the separator as written (a closing quote, blanks, ":" or "=", also inside JSON
    // escaped into a string), then the value: a quoted text whole, else up to a delimiter.
    static const std::regex namedValue(
        R"re(([A-Za-z0-9_.-]*(?:token|secret|password|passwd|apikey|api_key|api-key|private_key|access_key|credential|signature|authorization|session_key)[A-Za-z0-9_.-]*)(\\?"?\s*[:=]\s*)(\\?"[^"]*"|[^\s",;&}\]\\]+))re",
        std::regex::icase);
    text = std::regex_replace(text, namedValue, "$1$2<redacted>");
  }
  return text;
}

}  // namespace quarnel::base
