#include "core/exploration_synopsis.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_text.hpp"
#include "core/agent_paths.hpp"

namespace quarnel::core {
namespace {

using Json = nlohmann::json;

std::optional<std::string> stringMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Booleans are not numbers here, although some writers store them as 0 and 1.
std::optional<double> numberMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<std::int64_t> wholeNumberMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_number_float()) {
    double value = found->get<double>();
    // 2^63 itself is a whole double but no 64-bit integer.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isfinite(value) && value == std::trunc(value) && value >= -kLimit && value < kLimit)
      return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

bool isArrayOfObjects(const Json& value) {
  if (!value.is_array()) return false;
  for (const auto& element : value)
    if (!element.is_object()) return false;
  return true;
}

SynopsisTransition transitionFrom(const Json& object) {
  SynopsisTransition transition;
  transition.actionKey = stringMember(object, "actionKey");
  transition.toScreenHash = stringMember(object, "toScreenHash");
  auto progress = object.find("leadsToProgress");
  transition.leadsToProgress = progress != object.end() && progress->is_boolean() && progress->get<bool>();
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
  if (transitions != object.end() && isArrayOfObjects(*transitions)) {
    screen.transitions.emplace();
    for (const auto& element : *transitions) screen.transitions->push_back(transitionFrom(element));
  }
  auto observed = object.find("observedActions");
  if (observed != object.end() && observed->is_array()) {
    for (const auto& element : *observed) {
      if (!element.is_object()) continue;
      screen.observedActions.push_back({stringMember(element, "action"), stringMember(element, "outcome")});
    }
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
  if (!json || !isArrayOfObjects(*json)) return std::nullopt;
  std::vector<SynopsisScreen> screens;
  screens.reserve(json->size());
  for (const auto& element : *json) screens.push_back(screenFrom(element));
  return screens;
}

}  // namespace quarnel::core
