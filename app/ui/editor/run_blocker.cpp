/*
 * Builds the two reasons for refusing a run and derives the sheet's texts from the kind. Each
 * factory fills the data of its own kind and leaves the other field empty. The text methods test
 * for the missing device and treat everything else as unbound parameters, so a third kind would
 * need its own branch in each.
 */
#include "app/ui/editor/run_blocker.hpp"

namespace quarnel::ui::editor {

RunBlockedReason RunBlockedReason::noDeviceConnected(std::string platform) {
  return RunBlockedReason(Kind::noDeviceConnected, std::move(platform), {});
}

RunBlockedReason RunBlockedReason::unboundParameters(std::vector<UnboundParameterRef> missing) {
  return RunBlockedReason(Kind::unboundParameters, {}, std::move(missing));
}

std::string_view RunBlockedReason::id() const {
  return kind_ == Kind::noDeviceConnected ? "no-device-connected" : "unbound-parameters";
}

std::string_view RunBlockedReason::iconName() const {
  return kind_ == Kind::noDeviceConnected ? "iphone.slash" : "questionmark.diamond.fill";
}

std::string_view RunBlockedReason::title() const {
  return kind_ == Kind::noDeviceConnected ? "No device connected" : "Set parameter values first";
}

std::string RunBlockedReason::message() const {
  if (kind_ == Kind::noDeviceConnected) {
    return "Connect a " + platform_ +
           " simulator or physical device before running a test. Use the \"Boot & Connect\" panel on the right to get "
           "started.";
  }
  std::string text = "These parameters have no value, so the test would fail when it reaches them. Set them first:\n\n";
  // The break goes before every entry but the first, so the list ends without one. Scope Test
  // "Login" with name email reads • Test "Login" → $email.
  for (std::size_t i = 0; i < missing_.size(); ++i) {
    if (i > 0) text += "\n";
    text += "\u2022 " + missing_[i].scope + " \u2192 $" + missing_[i].paramName;
  }
  text += "\n\nOpen the test or the relevant step to fill them in.";
  return text;
}

}  // namespace quarnel::ui::editor
