// Release notes as the update panel shows them: inline Markdown only (emphasis, strong, struck
// text, code spans, links), every other character as written, line breaks and spaces kept.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::shell {

// Qt rich text for `markdown` read as inline Markdown only. Block syntax (headings, lists, quotes,
// fences, rules, tables) stays the text it is; markup characters that open nothing stay too; HTML
// in the notes is shown, never interpreted. The whole is one paragraph whose white space is kept.
std::string inlineMarkdownRichText(std::string_view markdown);

// Whether a link from the update feed may be opened with the desktop's default handler: a web
// page (https, http) or a mail address, never a file, a program's own scheme or a script.
bool isOpenableReleaseNotesLink(std::string_view target);

}  // namespace quarnel::shell
