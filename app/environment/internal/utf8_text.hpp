// Whether bytes are well-formed UTF-8, for error bodies that are shown as text only when
// they are.
#pragma once

#include <string_view>

#include "base/utf8.hpp"

namespace quarnel::environment::internal {

using base::isValidUtf8;

}  // namespace quarnel::environment::internal
