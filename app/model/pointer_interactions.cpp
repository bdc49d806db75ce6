/*
 * Implements construction, JSON reading and writing, and copying for the tap, scroll, visual
 * assert, wait and run-test interactions. Constructors put defaults straight into the fields,
 * whereas fromJson and copy start from a default object and go through the setters. That way the
 * scroll coupling and the derived prompts are also worked out for loaded and copied steps. Common
 * fields are handled first in both, before the fields of the kind.
 */
#include "app/model/pointer_interactions.hpp"

#include "app/model/internal/coding.hpp"
#include "app/model/internal/text.hpp"
#include "base/text.hpp"

namespace quarnel::model {

using coding::Json;
using core::ScrollDirection;
using core::ScrollSpeed;

// ---- TapInteraction

TapInteraction::TapInteraction() : MemorizableInteraction(kTypeName, "Tap", true) {
  regionOfInterest_.set(core::RegionOfInterest::all);
  tapCount_.set(1);
}

// Region and tap count are read as required, memoryEnabled and until as optional. An absent
// optional key leaves the constructor's value in place.
std::shared_ptr<TapInteraction> TapInteraction::fromJson(const Json& json, const std::string& path) {
  auto tap = std::make_shared<TapInteraction>();
  tap->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  if (auto value = coding::optional<bool>(json, "memoryEnabled", path)) tap->setMemoryEnabled(*value);
  tap->setRegionOfInterest(coding::required<core::RegionOfInterest>(json, "regionOfInterest", path));
  tap->setTapCount(coding::required<std::int64_t>(json, "tapCount", path));
  if (auto value = coding::optional<std::string>(json, "until", path)) tap->setUntil(*value);
  return tap;
}

// Writes its keys even when they hold defaults, so the two that fromJson requires are present in
// what it produced.
Json TapInteraction::toJson() const {
  Json json = commonJson();
  json["memoryEnabled"] = memoryEnabled();
  json["regionOfInterest"] = coding::raw(regionOfInterest());
  json["tapCount"] = tapCount();
  json["until"] = until();
  return json;
}

// Fields are carried over by name, so a new field has to be added here, in toJson and in fromJson,
// or copies and stored steps lose it.
InteractionPtr TapInteraction::copy() const {
  auto copy = std::make_shared<TapInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setMemoryEnabled(memoryEnabled());
  copy->setRegionOfInterest(regionOfInterest());
  copy->setTapCount(tapCount());
  copy->setUntil(until());
  return copy;
}

// ---- ScrollInteraction

ScrollInteraction::ScrollInteraction() : MemorizableInteraction(kTypeName, "Scroll", true) {
  regionOfInterest_.set(core::RegionOfInterest::all);
  direction_.set(ScrollDirection::auto_);
  speed_.set(ScrollSpeed::auto_);
}

// The old value is taken before publishing, because the rule compares it with the new one. From
// auto in both, setting down publishes down, and the rule then sets the speed to normal. Between
// those two steps the pair is briefly mixed.
void ScrollInteraction::setDirection(ScrollDirection direction) {
  ScrollDirection old = this->direction();
  publish(direction_, direction);
  directionDidChange(old);
}

void ScrollInteraction::setSpeed(ScrollSpeed speed) {
  ScrollSpeed old = this->speed();
  publish(speed_, speed);
  speedDidChange(old);
}

// Brings the speed in line after a change of direction. The speed setter runs the opposite rule in
// turn, which finds the two sides already agreeing and does nothing, so the calls end there.
// Setting the value it already has returns at once. From down and normal, setting auto moves the
// speed to auto as well.
void ScrollInteraction::directionDidChange(ScrollDirection oldValue) {
  if (direction() == oldValue) return;
  bool directionAuto = direction() == ScrollDirection::auto_;
  bool speedAuto = speed() == ScrollSpeed::auto_;
  if (directionAuto && !speedAuto) setSpeed(ScrollSpeed::auto_);
  else if (!directionAuto && speedAuto) setSpeed(ScrollSpeed::normal);
}

// The mirror of the direction rule. A speed other than auto needs a direction, and down is the one
// chosen: from auto in both, setting normal gives down and normal.
void ScrollInteraction::speedDidChange(ScrollSpeed oldValue) {
  if (speed() == oldValue) return;
  bool speedAuto = speed() == ScrollSpeed::auto_;
  bool directionAuto = direction() == ScrollDirection::auto_;
  if (speedAuto && !directionAuto) setDirection(ScrollDirection::auto_);
  else if (!speedAuto && directionAuto) setDirection(ScrollDirection::down);
}

std::shared_ptr<ScrollInteraction> ScrollInteraction::fromJson(const Json& json, const std::string& path) {
  auto scroll = std::make_shared<ScrollInteraction>();
  scroll->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  if (auto value = coding::optional<bool>(json, "memoryEnabled", path)) scroll->setMemoryEnabled(*value);
  scroll->setUntil(coding::required<std::string>(json, "until", path));
  // An absent direction counts as auto, which sends the pair into the branch that resets both
  // sides.
  auto direction = coding::optional<ScrollDirection>(json, "direction", path).value_or(ScrollDirection::auto_);
  scroll->setRegionOfInterest(coding::required<core::RegionOfInterest>(json, "regionOfInterest", path));
  auto speed = coding::optional<ScrollSpeed>(json, "speed", path);
  // A stored pair with one auto side reads as auto in both, so the coupling holds after loading.
  if (speed && *speed != ScrollSpeed::auto_ && direction != ScrollDirection::auto_) {
    // Setting the direction first raises the speed from auto to normal; the next call then
    // replaces that with the stored speed.
    scroll->setDirection(direction);
    scroll->setSpeed(*speed);
  } else {
    // Passing a lone stored direction to its setter would give down and normal instead, since the
    // rule fills in the missing side. Here down without a speed loads as auto in both.
    scroll->setDirection(ScrollDirection::auto_);
    scroll->setSpeed(ScrollSpeed::auto_);
  }
  return scroll;
}

Json ScrollInteraction::toJson() const {
  Json json = commonJson();
  json["memoryEnabled"] = memoryEnabled();
  json["until"] = until();
  json["direction"] = coding::raw(direction());
  json["regionOfInterest"] = coding::raw(regionOfInterest());
  json["speed"] = coding::raw(speed());
  return json;
}

InteractionPtr ScrollInteraction::copy() const {
  auto copy = std::make_shared<ScrollInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setMemoryEnabled(memoryEnabled());
  copy->setUntil(until());
  copy->setRegionOfInterest(regionOfInterest());
  // Both sides of a coupled pair are auto or neither is, so the setters reproduce it: any speed
  // the first call fills in is overwritten by the second.
  copy->setDirection(direction());
  copy->setSpeed(speed());
  return copy;
}

// ---- VisualAssertInteraction

VisualAssertInteraction::VisualAssertInteraction() : MemorizableInteraction(kTypeName, "Visual Assert", true) {
  recollection_.set(false);
}

// Neither field of its own is required, so a step stored without recollection loads with it off.
std::shared_ptr<VisualAssertInteraction> VisualAssertInteraction::fromJson(const Json& json, const std::string& path) {
  auto check = std::make_shared<VisualAssertInteraction>();
  check->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  if (auto value = coding::optional<bool>(json, "memoryEnabled", path)) check->setMemoryEnabled(*value);
  if (auto value = coding::optional<bool>(json, "recollection", path)) check->setRecollection(*value);
  return check;
}

Json VisualAssertInteraction::toJson() const {
  Json json = commonJson();
  json["memoryEnabled"] = memoryEnabled();
  json["recollection"] = recollection();
  return json;
}

// The flags are copied separately from the common fields, memoryEnabled included, as
// copyCommonFieldsTo is not relied on for it.
InteractionPtr VisualAssertInteraction::copy() const {
  auto copy = std::make_shared<VisualAssertInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setMemoryEnabled(memoryEnabled());
  copy->setRecollection(recollection());
  return copy;
}

// ---- WaitToLoadInteraction

WaitToLoadInteraction::WaitToLoadInteraction() : Interaction(kTypeName, "Wait Until") {
  // The condition is still empty here, so the prompt starts as "5.0 total seconds".
  totalSeconds_.set(5.0);
  updatePrompt();
}

// Derives the prompt again after the change, so a caller with wording of its own has to set it
// after this and after setUntil.
void WaitToLoadInteraction::setTotalSeconds(double seconds) {
  publish(totalSeconds_, seconds);
  updatePrompt();
}

void WaitToLoadInteraction::setUntil(std::string until) {
  publish(until_, std::move(until));
  updatePrompt();
}

void WaitToLoadInteraction::updatePrompt() {
  std::string seconds = text::doubleDescription(totalSeconds());
  // Trimming affects just the test and the prompt; until keeps its text as given. A condition of
  // blanks alone therefore reads as none: 10 seconds gives "10.0 total seconds".
  auto condition = base::trimmed(until());
  if (!condition.empty())
    setPrompt("Up to " + seconds + " seconds \u2014 until " + std::string(condition));
  else
    setPrompt(seconds + " total seconds");
}

std::shared_ptr<WaitToLoadInteraction> WaitToLoadInteraction::fromJson(const Json& json, const std::string& path) {
  auto wait = std::make_shared<WaitToLoadInteraction>();
  wait->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  // Runs after the common fields, so the prompt ends up derived from the loaded seconds and
  // condition.
  wait->setTotalSeconds(coding::required<double>(json, "totalSeconds", path));
  if (auto value = coding::optional<std::string>(json, "until", path)) wait->setUntil(*value);
  return wait;
}

Json WaitToLoadInteraction::toJson() const {
  Json json = commonJson();
  json["totalSeconds"] = totalSeconds();
  json["until"] = until();
  return json;
}

InteractionPtr WaitToLoadInteraction::copy() const {
  auto copy = std::make_shared<WaitToLoadInteraction>();
  copyCommonFieldsTo(*copy);
  // As in fromJson, the setters follow the common fields, and the copy's prompt is derived from
  // the copied values.
  copy->setTotalSeconds(totalSeconds());
  copy->setUntil(until());
  return copy;
}

// ---- RunTestInteraction

RunTestInteraction::RunTestInteraction() : Interaction(kTypeName, "Run Test") { runCount_.set(1); }

// An empty optional clears the reference, and the prompt is then chosen again from what is left.
void RunTestInteraction::setReferencedTestId(std::optional<base::Uuid> id) {
  publish(referencedTestId_, id);
  updatePrompt();
}

void RunTestInteraction::setReferencedTestName(std::optional<std::string> name) {
  publish(referencedTestName_, std::move(name));
  updatePrompt();
}

// A name that is not empty wins, with or without an id: "Login" gives "Run 'Login' test". An empty
// name counts as no name, and then the id decides between "Run selected test" and "Select a test
// to run".
void RunTestInteraction::updatePrompt() {
  if (referencedTestName() && !referencedTestName()->empty())
    setPrompt("Run '" + *referencedTestName() + "' test");
  else if (!referencedTestId())
    setPrompt("Select a test to run");
  else
    setPrompt("Run selected test");
}

std::shared_ptr<RunTestInteraction> RunTestInteraction::fromJson(const Json& json, const std::string& path) {
  auto run = std::make_shared<RunTestInteraction>();
  run->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  // The optional goes to the setter as read, so an absent key leaves the reference unset; the same
  // holds for the name.
  run->setReferencedTestId(coding::optional<base::Uuid>(json, "referencedTestId", path));
  run->setReferencedTestName(coding::optional<std::string>(json, "referencedTestName", path));
  if (auto value = coding::optional<std::map<std::string, std::string>>(json, "arguments", path)) run->setArguments(*value);
  if (auto value = coding::optional<std::int64_t>(json, "runCount", path)) run->setRunCount(*value);
  run->updatePrompt();
  return run;
}

Json RunTestInteraction::toJson() const {
  Json json = commonJson();
  // An unset id or name is left out of the JSON rather than written as null, which matches the
  // optional reads in fromJson. Arguments and run count are written in any case.
  if (referencedTestId()) json["referencedTestId"] = referencedTestId()->string();
  if (referencedTestName()) json["referencedTestName"] = *referencedTestName();
  json["arguments"] = coding::stringMap(arguments());
  json["runCount"] = runCount();
  return json;
}

InteractionPtr RunTestInteraction::copy() const {
  auto copy = std::make_shared<RunTestInteraction>();
  copyCommonFieldsTo(*copy);
  // Unset references are passed on as empty optionals, so the copy has neither more nor less
  // chosen than this step.
  copy->setReferencedTestId(referencedTestId());
  copy->setReferencedTestName(referencedTestName());
  copy->setArguments(arguments());
  copy->setRunCount(runCount());
  return copy;
}

}  // namespace quarnel::model
