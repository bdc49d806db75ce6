// Sets an environment variable for one scope and puts back what was there before, set or not.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

using EnvironmentEntries = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Several variables for one scope, put back in the reverse order: what a fixture names for one
// case before its members start threads that read the environment (a setenv beside a getenv
// on another thread can crash).
class ScopedEnvironments {
 public:
  explicit ScopedEnvironments(const EnvironmentEntries& entries) {
    for (const auto& [name, value] : entries) scoped_.push_back(std::make_unique<ScopedEnvironment>(name, value));
  }
  ~ScopedEnvironments() {
    while (!scoped_.empty()) scoped_.pop_back();
  }
  ScopedEnvironments(const ScopedEnvironments&) = delete;
  ScopedEnvironments& operator=(const ScopedEnvironments&) = delete;

 private:
  std::vector<std::unique_ptr<ScopedEnvironment>> scoped_;
};

}  // namespace quarnel::testing
