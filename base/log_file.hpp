// The program's own log file. Every line base::log() writes at info level or above is
// stamped with its UTC time and level and appended to one file in the logs folder, which is
// moved aside once it has grown past a size (a few older files are kept), as the server's log
// is. Before a line reaches the file, whatever looks like a token, a key or a password is
// masked: the file is for reading why a run failed, never a copy of a secret. Lines still go
// to standard error as well, for a person who started the program from a terminal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace quarnel::base {

struct LogFileOptions {
  std::filesystem::path file;  // "<logs folder>/quarnel.log"
  std::size_t rotationBytes = 5 * 1024 * 1024;
  std::size_t keptFiles = 3;  // "quarnel.1.log" … "quarnel.3.log"
  bool alsoStandardError = true;
};

// The sink for setLogSink. Creates the file's folder; throws base::FileError when the file
// cannot be opened (the caller keeps logging to standard error then).
std::shared_ptr<LogSink> makeLogFileSink(const LogFileOptions& options);

// `line` with secrets masked as "<redacted>": bearer and basic credentials, JSON web tokens,
// access key ids, and the value of any member or parameter whose name speaks of a token,
// secret, password, key, credential, signature or authorisation.
std::string maskSecrets(std::string_view line);

}  // namespace quarnel::base
