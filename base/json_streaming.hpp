// Reading a large JSON document without holding all of it: the elements of one array are
// handed over as they are read. Errors and limits are parseJson's (json_text.hpp).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/json_text.hpp"

namespace quarnel::base {

// Parses like parseJson, except the array the top-level object holds under `key`: its elements
// are handed to `element` one at a time as each is read, never held together, and the returned
// document holds that member as an empty array. With no `element` they are only checked as
// JSON and dropped. A document whose top level is no object, or whose member is no array, comes
// back whole. Same errors as parseJson; what `element` throws ends the parse.
nlohmann::json parseJsonStreamingArray(std::string_view text, std::string_view key,
                                       const std::function<void(nlohmann::json&&)>& element = {});
// The same read from a stream, so that not even the document's text is held whole.
nlohmann::json parseJsonStreamingArray(std::istream& input, std::string_view key,
                                       const std::function<void(nlohmann::json&&)>& element = {});

// Hands to `sink` in pieces (as writeJson's sink form does) the element at `index` of the array
// the top-level object holds under `key`, read from the stream and written as
// writeJson(element, {.escapeSlashes = escapeSlashes}) writes it, so that neither the document's
// text nor the element is held. False when there is no such element or it cannot be written so:
// an object whose keys do not come in strictly ascending byte order (the writer sorts them, and
// keeps one of a repeated key), or a number the writer refuses; what the sink was handed is then
// no element and is to be dropped. Meant for text parseJson reads; reading stops after the
// element: a caller that reads the stream again rewinds it.
bool writeJsonArrayElement(std::istream& input, std::string_view key, std::size_t index, bool escapeSlashes,
                           const JsonSink& sink);

}  // namespace quarnel::base
