// Sets an environment variable for one scope and puts back what was there before, set or not.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quarnel::testing {

class ScopedEnvironment {
 public:
  // `std::nullopt` (or a null pointer) unsets the variable for the scope.
  ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    set(value);
  }
  ScopedEnvironment(std::string name, const char* value)
      : ScopedEnvironment(std::move(name), value ? std::optional<std::string>(value) : std::nullopt) {}
  ~ScopedEnvironment() { set(saved_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Changes the variable again within the scope; the destructor still restores the original.
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace quarnel::testing
