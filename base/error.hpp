// The root of every error the engine throws: a typed exception carrying the text a user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace quarnel {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& description) : std::runtime_error(description) {}
  const char* description() const noexcept { return what(); }
};

// A system call that failed where no narrower error of the caller fits; errorNumber() keeps the
// errno the call left.
class SystemError : public Error {
 public:
  SystemError(const std::string& description, int errorNumber) : Error(description), errorNumber_(errorNumber) {}
  int errorNumber() const noexcept { return errorNumber_; }

 private:
  int errorNumber_;
};

}  // namespace quarnel
