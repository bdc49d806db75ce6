// The errors of reading and writing exchange records. A coding path names where in the
// document the fault sits ("tests[2].steps[0].status"), as the reader walked it.
#pragma once

#include <string>

#include "base/error.hpp"

namespace quarnel::core {

class DecodingError : public Error {
 public:
  DecodingError(std::string codingPath, const std::string& description)
      : Error(description), codingPath_(std::move(codingPath)) {}
  // A fault in a document read by hand rather than walked key by key: no coding path.
  explicit DecodingError(const std::string& description) : Error(description) {}
  const std::string& codingPath() const { return codingPath_; }

 private:
  std::string codingPath_;
};

class EncodingError : public Error {
 public:
  EncodingError(std::string codingPath, const std::string& description)
      : Error(description), codingPath_(std::move(codingPath)) {}
  const std::string& codingPath() const { return codingPath_; }

 private:
  std::string codingPath_;
};

}  // namespace quarnel::core
