// The badge of the project window's toolbar that tells the user a coding agent is driving
// the application right now. Qt-free: the toolbar shows it while `controllerName` is set and
// binds its looks to the constants here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/observable.hpp"

namespace quarnel::agent_bridge {

struct AgentControlBadge {
  static constexpr double kSpacing = 8;
  static constexpr double kIconTileSize = 28;
  static constexpr double kIconTileCornerRadius = 6;
  static constexpr double kIconTileFillOpacity = 0.18;  // of the teal the icon and name use
  static constexpr std::string_view kSymbolName = "dot.radiowaves.left.and.right";
  static constexpr double kSymbolFontSize = 13;       // semibold
  // The symbol's waves light up one after another (the iterative variable colour): the lit
  // layer at full strength, the others at this opacity.
  static constexpr double kDimmedLayerOpacity = 0.3;
  static constexpr double kNameFontSize = 13;         // semibold, monospaced
  static constexpr double kCaptionFontSize = 9;       // regular, secondary colour
  static constexpr std::string_view kCaption = "in control — hands off";
  static constexpr double kTransitionScale = 0.9;     // scale from the centre, with a fade

  std::string controllerName;
  // Set once the badge is on screen; its change starts the repeating symbol animation.
  bool pulse = false;

  std::string helpText() const {
    return controllerName +
           " is driving Quarnel right now — interacting with the editor or device mid-run can corrupt the session.";
  }
  void appeared() { pulse = true; }
};

// The toolbar's slot for the badge: a badge while an agent request is tracked, none otherwise.
class AgentControlBadgeSlot {
 public:
  explicit AgentControlBadgeSlot(base::Observable<std::optional<std::string>>& controllerLabel);

  base::Observable<std::optional<std::string>> shownControllerName{std::nullopt};
  std::optional<AgentControlBadge> badge() const;

 private:
  base::Subscription subscription_;
};

}  // namespace quarnel::agent_bridge
