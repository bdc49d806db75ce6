/*
 * Builds an interaction from a planned step's settings and wraps it as a toolbox item. configured
 * picks the builder for the step's type; the builder starts from a default interaction and applies
 * the settings that are present, ignoring those the kind does not use. makePlannedInteraction then
 * adds the prompt, and makePlannedStep adds title and colour. A null interaction from configured
 * passes through both as null.
 */
#include "app/model/planned_step.hpp"

#include <memory>

#include "app/model/action_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::model {

namespace {

using core::InteractionType;

InteractionPtr tapOf(const PlannedStep& step) {
  auto tap = std::make_shared<TapInteraction>();
  if (step.regionOfInterest) tap->setRegionOfInterest(*step.regionOfInterest);
  if (step.tapCount) tap->setTapCount(*step.tapCount);
  if (step.until) tap->setUntil(*step.until);
  if (step.memoryEnabled) tap->setMemoryEnabled(*step.memoryEnabled);
  return tap;
}

InteractionPtr scrollOf(const PlannedStep& step) {
  auto scroll = std::make_shared<ScrollInteraction>();
  if (step.until) scroll->setUntil(*step.until);
  if (step.regionOfInterest) scroll->setRegionOfInterest(*step.regionOfInterest);
  // The order decides mixed pairs, since the later setter wins. Direction auto with speed normal
  // ends as down and normal; with speed set first, both would end as auto.
  if (step.direction) scroll->setDirection(*step.direction);
  if (step.speed) scroll->setSpeed(*step.speed);
  if (step.memoryEnabled) scroll->setMemoryEnabled(*step.memoryEnabled);
  return scroll;
}

// Presence alone counts: an empty description is still set, while an absent point leaves the
// interaction without one.
InteractionPtr dragOf(const PlannedStep& step) {
  auto drag = std::make_shared<DragInteraction>();
  if (step.dragMode) drag->setMode(*step.dragMode);
  if (step.what) drag->setWhat(*step.what);
  if (step.from) drag->setFrom(*step.from);
  if (step.fromDescription) drag->setFromDescription(*step.fromDescription);
  if (step.to) drag->setTo(*step.to);
  if (step.toDescription) drag->setToDescription(*step.toDescription);
  if (step.until) drag->setUntil(*step.until);
  if (step.duration) drag->setDuration(*step.duration);
  if (step.regionOfInterest) drag->setRegionOfInterest(*step.regionOfInterest);
  return drag;
}

InteractionPtr waitToLoadOf(const PlannedStep& step) {
  auto wait = std::make_shared<WaitToLoadInteraction>();
  // Both setters derive the prompt anew, so the last one called sees both values: 10 seconds and
  // "the list" end as "Up to 10.0 seconds — until the list".
  if (step.totalSeconds) wait->setTotalSeconds(*step.totalSeconds);
  if (step.until) wait->setUntil(*step.until);
  return wait;
}

InteractionPtr runTestOf(const PlannedStep& step) {
  auto run = std::make_shared<RunTestInteraction>();
  if (step.referencedTestId) run->setReferencedTestId(*step.referencedTestId);
  if (step.referencedTestName) run->setReferencedTestName(*step.referencedTestName);
  if (step.arguments) run->setArguments(*step.arguments);
  return run;
}

// For the kinds whose only setting here, apart from the prompt, is memoryEnabled. The type needs a
// default constructor and setMemoryEnabled.
template <class Memorizable>
InteractionPtr withMemory(const PlannedStep& step) {
  auto interaction = std::make_shared<Memorizable>();
  if (step.memoryEnabled) interaction->setMemoryEnabled(*step.memoryEnabled);
  return interaction;
}

// Everything but the prompt.
InteractionPtr configured(const PlannedStep& step) {
  // There is no default label, so a compiler that checks enum switches can point out a new type
  // without a case. The return after the switch covers values outside the enumerators.
  switch (step.type) {
    case InteractionType::tap: return tapOf(step);
    case InteractionType::input: return withMemory<InputInteraction>(step);
    case InteractionType::visualAssert: return withMemory<VisualAssertInteraction>(step);
    case InteractionType::scroll: return scrollOf(step);
    case InteractionType::builtIn: {
      auto builtIn = std::make_shared<BuiltInInteraction>();
      if (step.command) builtIn->setCommand(*step.command);
      return builtIn;
    }
    case InteractionType::delay: {
      auto delay = std::make_shared<DelayInteraction>();
      if (step.seconds) delay->setSeconds(*step.seconds);
      return delay;
    }
    case InteractionType::waitToLoad: return waitToLoadOf(step);
    case InteractionType::drag: return dragOf(step);
    case InteractionType::runTest: return runTestOf(step);
    case InteractionType::userDefined:
    case InteractionType::reuseSteps: return nullptr;
  }
  return nullptr;
}

// Translates the core type into the model's kind, which tileColor takes. A new type needs a case
// here as well as in configured.
InteractionKind kindOf(InteractionType type) {
  switch (type) {
    case InteractionType::tap: return InteractionKind::tap;
    case InteractionType::input: return InteractionKind::input;
    case InteractionType::visualAssert: return InteractionKind::visualAssert;
    case InteractionType::scroll: return InteractionKind::scroll;
    case InteractionType::builtIn: return InteractionKind::builtIn;
    case InteractionType::delay: return InteractionKind::delay;
    case InteractionType::waitToLoad: return InteractionKind::waitToLoad;
    case InteractionType::drag: return InteractionKind::drag;
    case InteractionType::runTest: return InteractionKind::runTest;
    case InteractionType::userDefined: return InteractionKind::userDefined;
    case InteractionType::reuseSteps: return InteractionKind::reuseSteps;
  }
  return InteractionKind::visualAssert;
}

}  // namespace

InteractionPtr makePlannedInteraction(const PlannedStep& step) {
  auto interaction = configured(step);
  // Has to follow configured, because setters such as those of wait and run-test steps write a
  // prompt of their own. A prompt that is present but empty is applied too.
  if (interaction && step.prompt) interaction->setPrompt(*step.prompt);
  return interaction;
}

ToolboxItemPtr makePlannedStep(const PlannedStep& step) {
  auto interaction = makePlannedInteraction(step);
  if (!interaction) return nullptr;
  // The colour is looked up from step.type and not from the interaction, which this same call
  // moves from, in an argument order the language does not fix.
  return ToolboxItem::make(std::string(core::toolboxChipTitle(step.type)), std::move(interaction), {},
                           tileColor(kindOf(step.type)));
}

}  // namespace quarnel::model
