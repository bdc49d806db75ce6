// An application that never becomes active, for the tests of the project models that do not
// play activations. Test support only.
#pragma once

#include <functional>

#include "base/observable.hpp"

namespace quarnel::projects::internal {

inline base::Subscription neverActivated(std::function<void()> /*action*/) { return {}; }

}  // namespace quarnel::projects::internal
