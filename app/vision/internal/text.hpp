// Unicode helpers of the vision toolkit: full lower-casing and counting user-perceived characters.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::vision::internal {

std::string lowercased(std::string_view text);
// User-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);
// Trims Unicode white space (and, when asked, line breaks) from both ends.
std::string trimmed(std::string_view text, bool includingNewlines = true);

}  // namespace quarnel::vision::internal
