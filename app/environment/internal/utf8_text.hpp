// Whether bytes are well-formed UTF-8, for error bodies that are shown as text only when
// they are.
#pragma once

#include <string_view>

#include "base/utf8.hpp"

namespace quarnel::environment::internal {

inline bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto scalar = base::decodeUtf8(text, at);
    if (scalar.length == 0) return false;
    at += scalar.length;
  }
  return true;
}

}  // namespace quarnel::environment::internal
