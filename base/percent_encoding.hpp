// Percent-encoding of text for URLs and file names: a byte outside the kept set becomes "%XX"
// with upper-case hexadecimal digits, whatever the encoding's use.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::base {

// Appends "%XX" for one byte.
void appendPercentEscape(std::string& out, unsigned char byte);

// ASCII letters and digits and the bytes of `keptPunctuation` stay as they are; every other
// byte, each byte of a non-ASCII character included, is escaped.
std::string percentEncoded(std::string_view text, std::string_view keptPunctuation);

}  // namespace quarnel::base
