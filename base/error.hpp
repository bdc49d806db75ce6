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

}  // namespace quarnel
