// Parameter references in step texts: a dollar sign and a name ("$email"). A doubled dollar
// sign ("$$") is one literal dollar sign and never starts a reference.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::model {

// Parameter values by name, without the leading dollar sign.
using ParameterValues = std::map<std::string, std::string>;

// The names `text` refers to, each once, in ascending byte order. A name starts with an ASCII
// letter or an underscore and goes on with ASCII letters, digits and underscores.
std::vector<std::string> parameterNames(std::string_view text);

// `text` with every reference to a name of `values` replaced by its value and every "$$" turned
// into "$". A reference to a name without a value stays as it is. A name is matched as plain
// text right after its dollar sign, whatever follows it: where several names fit at one spot
// the longest wins, so values for both user and username each reach their own references.
// Inserted values are never scanned again. Empty names refer to nothing.
std::string substituteParameters(std::string_view text, const ParameterValues& values);

}  // namespace quarnel::model
