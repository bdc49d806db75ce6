// The short markdown text a step card shows under its title: the step's prompt, then its
// most important settings, each behind a bold-italic label. Only reads the step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/geometry.hpp"

namespace quarnel::model {
class Interaction;
class ToolboxItem;
}  // namespace quarnel::model

namespace quarnel::ui::editor {

// The text for the interaction's class; the empty text for a class without one (the healing
// annotation, exploration reasoning).
std::string stepHelpText(const model::Interaction& interaction);

// The card's description line: the help text of a built-in step when it is not empty, and of
// any other step with a prompt; otherwise the hint to edit it ("**Double-click** to edit") in
// a test, or to drop it into one from the toolbox.
std::string stepDescriptionMarkdown(const model::ToolboxItem& step);

// The description line as the card draws it: inline markdown only, every line break and run of
// spaces kept, as the small HTML subset Qt's rich text draws. Emphasis (`*`, `_`), strong
// emphasis (`**`, `__`), both at once (`***`), code spans and links are read; nothing is read as
// a block, so a prompt that begins "# " or "1. " shows as typed. A delimiter that never closes
// shows as typed. None for text that is not UTF-8 (the card then shows the text verbatim).
std::optional<std::string> inlineMarkdownHtml(std::string_view markdown);
// The text itself with the characters rich text would read escaped, breaks and spaces kept.
std::string verbatimHtml(std::string_view text);

// "(0.25, 0.50)": each coordinate with two decimals; "?" for no point.
std::string formatPoint(const std::optional<base::NormalizedPoint>& point);

}  // namespace quarnel::ui::editor
