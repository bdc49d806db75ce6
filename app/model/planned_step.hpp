// A step that something other than the editor decided on — a recovery step of the healing
// planner, a step of an agent-authored test file, the exploration planner's chosen action — as
// its kind and the settings it names, and the one way such a step becomes a test step. Each of
// them reads its own record into this one, with its own defaults, trimming and refusals; a
// setting left absent keeps the interaction's own default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/model/interaction.hpp"
#include "app/model/parameter_references.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/uuid.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::model {

struct PlannedStep {
  core::InteractionType type = core::InteractionType::visualAssert;
  // Applied after every other setting, so that it replaces the text a setting derives (a
  // command's title, "2.0 seconds" of a delay, a wait's or a run's summary).
  std::optional<std::string> prompt;

  std::optional<bool> memoryEnabled;                       // tap, input, scroll, visual check
  std::optional<core::RegionOfInterest> regionOfInterest;  // tap, scroll, drag
  std::optional<std::string> until;                        // tap, scroll, wait, drag
  std::optional<std::int64_t> tapCount;                    // tap
  // Scroll, each through its coupling rule, direction first.
  std::optional<core::ScrollDirection> direction;
  std::optional<core::ScrollSpeed> speed;
  std::optional<core::BuiltInCommand> command;  // built-in, through its command rule
  std::optional<double> seconds;                // delay
  std::optional<double> totalSeconds;           // wait until

  // Drag.
  std::optional<core::DragMode> dragMode;
  std::optional<std::string> what;
  std::optional<NormalizedPoint> from;
  std::optional<std::string> fromDescription;
  std::optional<NormalizedPoint> to;
  std::optional<std::string> toDescription;
  std::optional<double> duration;

  // Run test: the id first, then the name, each rewriting the run's summary.
  std::optional<base::Uuid> referencedTestId;
  std::optional<std::string> referencedTestName;
  std::optional<ParameterValues> arguments;
};

// A new interaction of the step's kind with each present setting that the kind has applied;
// nothing for user-defined and reuse-steps steps, which come from a template or another test
// rather than from settings.
InteractionPtr makePlannedInteraction(const PlannedStep& step);

// That interaction as a new step with a fresh id, its kind's chip title ("TAP") and tile colour,
// every other field at its default (not part of a test, previous step succeeded, no children);
// nothing where there is no interaction.
ToolboxItemPtr makePlannedStep(const PlannedStep& step);

}  // namespace quarnel::model
