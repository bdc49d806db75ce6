// The short markdown text a step card shows under its title: the step's prompt, then its
// most important settings, each behind a bold-italic label. Only reads the step.
#pragma once

#include <optional>
#include <string>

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

// "(0.25, 0.50)": each coordinate with two decimals; "?" for no point.
std::string formatPoint(const std::optional<base::NormalizedPoint>& point);

}  // namespace quarnel::ui::editor
