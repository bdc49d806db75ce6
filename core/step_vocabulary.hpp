// The closed vocabulary through which agents, quarnel-mcp and the application name test
// steps and their settings. Raw names are stored and sent as they are; every list of all
// names is produced from `allCases<E>()`, in case order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/geometry.hpp"
#include "core/enum_cases.hpp"
#include "core/target_platform.hpp"

namespace quarnel::core {

#define QUARNEL_INTERACTION_TYPE_CASES(X) \
  X(tap) X(input) X(visualAssert) X(scroll) X(builtIn) X(delay) X(waitToLoad) X(drag) X(runTest) X(userDefined) X(reuseSteps)
QUARNEL_DECLARE_ENUM(InteractionType, QUARNEL_INTERACTION_TYPE_CASES)

#define QUARNEL_BUILT_IN_COMMAND_CASES(X)                                                                   \
  X(none) X(terminateApplication) X(openApplication) X(openUrl) X(goHome) X(goBack) X(hitReturnKey) X(clearText) \
  X(hitBackspaceKey) X(tapToDismiss)
QUARNEL_DECLARE_ENUM(BuiltInCommand, QUARNEL_BUILT_IN_COMMAND_CASES)

#define QUARNEL_REGION_OF_INTEREST_CASES(X)                                                             \
  X(all) X(content) X(top20) X(bottom15) X(top33) X(bottom33) X(contentLeading50) X(contentTrailing50)     \
  X(contentCenter33) X(top20Leading50) X(top20Trailing50) X(top20Center33) X(bottom15Leading50)            \
  X(bottom15Trailing50) X(bottom15Center33) X(top33Leading50) X(top33Trailing50) X(top33Center33)          \
  X(bottom33Leading50) X(bottom33Trailing50) X(bottom33Center33)
QUARNEL_DECLARE_ENUM(RegionOfInterest, QUARNEL_REGION_OF_INTEREST_CASES)

// "auto" is a C++ keyword: that case is spelled auto_ in code and "auto" on the wire.
#define QUARNEL_SCROLL_DIRECTION_CASES(X) X(auto_, "auto") X(up, "up") X(down, "down") X(left, "left") X(right, "right")
QUARNEL_DECLARE_ENUM_NAMED(ScrollDirection, QUARNEL_SCROLL_DIRECTION_CASES)

#define QUARNEL_SCROLL_SPEED_CASES(X) \
  X(auto_, "auto") X(ultraSlow, "ultraSlow") X(slow, "slow") X(normal, "normal") X(fast, "fast") X(ultraFast, "ultraFast")
QUARNEL_DECLARE_ENUM_NAMED(ScrollSpeed, QUARNEL_SCROLL_SPEED_CASES)

#define QUARNEL_SCROLL_SEARCH_TYPE_CASES(X) X(itemScan) X(general)
QUARNEL_DECLARE_ENUM(ScrollSearchType, QUARNEL_SCROLL_SEARCH_TYPE_CASES)

#define QUARNEL_DRAG_MODE_CASES(X) X(auto_, "auto") X(hardcoded, "hardcoded")
QUARNEL_DECLARE_ENUM_NAMED(DragMode, QUARNEL_DRAG_MODE_CASES)

#define QUARNEL_AI_SEGMENTATION_MODE_CASES(X) X(none, "none") X(auto_, "auto") X(forceFresh, "forceFresh")
QUARNEL_DECLARE_ENUM_NAMED(AISegmentationMode, QUARNEL_AI_SEGMENTATION_MODE_CASES)

#define QUARNEL_PREVIOUS_STEP_CONDITION_CASES(X) X(previousSucceeded) X(previousFailed)
QUARNEL_DECLARE_ENUM(PreviousStepCondition, QUARNEL_PREVIOUS_STEP_CONDITION_CASES)

// The lenient reader of step types that agents write: the input is lower-cased (nothing
// else: no trimming, no separator removal) and compared with the accepted spellings.
std::optional<InteractionType> interactionTypeFromWire(std::string_view text);

// The upper-case label of a step type, the title of a new step of that type ("TAP", "WAIT").
std::string_view toolboxChipTitle(InteractionType type);

std::string_view title(BuiltInCommand command);
std::string_view additionalDetailsPlaceholder(BuiltInCommand command);
// True exactly for the commands whose argument is the step's text.
bool needsDescription(BuiltInCommand command);
bool needsAdditionalPrompt(BuiltInCommand command);

// A rectangle in normalised screen coordinates: 0 at the left and top edges, 1 at the right
// and bottom edges.
using base::NormalizedRect;

// Width and height are computed differences (1 - 0.67, 0.665 - 0.335), never stored constants.
NormalizedRect normalizedBounds(RegionOfInterest region);

}  // namespace quarnel::core
