#include "core/exploration_synopsis.hpp"

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_text.hpp"
#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"

namespace quarnel::core {
namespace {

using Json = nlohmann::json;

// Every field is read leniently over the field readers: missing, null or of another kind reads
// as nothing. Booleans are not numbers here, although some writers store them as 0 and 1.
std::optional<std::string> stringMember(const Json& object, const char* key) {
  return wire::lenient<std::string>(object, key, "");
}

std::optional<double> numberMember(const Json& object, const char* key) {
  return wire::lenient<double>(object, key, "");
}

// A whole number within 64 bits, also when written with a zero fraction.
std::optional<std::int64_t> wholeNumberMember(const Json& object, const char* key) {
  return wire::lenient<std::int64_t>(object, key, "");
}

SynopsisTransition transitionFrom(const Json& object) {
  SynopsisTransition transition;
  transition.actionKey = stringMember(object, "actionKey");
  transition.toScreenHash = stringMember(object, "toScreenHash");
  transition.leadsToProgress = wire::lenient<bool>(object, "leadsToProgress", "").value_or(false);
  transition.confirmCount = wholeNumberMember(object, "confirmCount");
  transition.lastConfirmed = numberMember(object, "lastConfirmed");
  return transition;
}

SynopsisScreen screenFrom(const Json& object) {
  SynopsisScreen screen;
  screen.screenHash = stringMember(object, "screenHash");
  screen.screenSummary = stringMember(object, "screenSummary");
  screen.lastTouched = numberMember(object, "lastTouched");
  auto transitions = object.find("transitions");
  if (transitions != object.end() && wire::isArrayOfObjects(*transitions)) {
    screen.transitions.emplace();
    for (const auto& element : *transitions) screen.transitions->push_back(transitionFrom(element));
  }
  auto observed = object.find("observedActions");
  if (observed != object.end() && wire::isArrayOfObjects(*observed)) {
    for (const auto& element : *observed)
      screen.observedActions.push_back({stringMember(element, "action"), stringMember(element, "outcome")});
  }
  return screen;
}

}  // namespace

std::filesystem::path ExplorationSynopsisStore::synopsisDirectory() {
  return AgentPaths::applicationSupport() / "explorationSynopsis";
}

std::filesystem::path ExplorationSynopsisStore::synopsisFile(std::string_view appIdentifier) {
  std::string name(appIdentifier);
  for (char& c : name)
    if (c == '/' || c == ':') c = '_';
  return synopsisDirectory() / (name + ".json");
}

std::optional<std::vector<SynopsisScreen>> ExplorationSynopsisStore::readScreens(std::string_view appIdentifier) {
  // The system would cut a name at a NUL byte and open some other app's file.
  if (appIdentifier.find('\0') != std::string_view::npos) return std::nullopt;
  auto text = base::readFile(synopsisFile(appIdentifier));
  if (!text) return std::nullopt;
  return parseScreens(*text);
}

std::optional<std::vector<SynopsisScreen>> ExplorationSynopsisStore::parseScreens(std::string_view text) {
  auto json = base::tryParseJson(text);
  if (!json || !wire::isArrayOfObjects(*json)) return std::nullopt;
  std::vector<SynopsisScreen> screens;
  screens.reserve(json->size());
  for (const auto& element : *json) screens.push_back(screenFrom(element));
  return screens;
}

}  // namespace quarnel::core
