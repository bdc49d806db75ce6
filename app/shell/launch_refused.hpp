// The one failure that ends a launch before any window shows.
#pragma once

#include "base/error.hpp"

namespace quarnel::shell {

// The launch was refused (the support folder cannot coordinate instances, or the production
// bootstrap document is missing); the process ends.
class LaunchRefusedError : public Error {
 public:
  using Error::Error;
};

}  // namespace quarnel::shell
