// Reading a large JSON document without holding all of it: the elements of one array are
// handed over as they are read. Errors and limits are parseJson's (json_text.hpp).
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quarnel::base {

// Parses like parseJson, except the array the top-level object holds under `key`: its elements
// are handed to `element` one at a time as each is read, never held together, and the returned
// document holds that member as an empty array. With no `element` they are only checked as
// JSON and dropped. A document whose top level is no object, or whose member is no array, comes
// back whole. Same errors as parseJson; what `element` throws ends the parse.
nlohmann::json parseJsonStreamingArray(std::string_view text, std::string_view key,
                                       const std::function<void(nlohmann::json&&)>& element = {});

}  // namespace quarnel::base
