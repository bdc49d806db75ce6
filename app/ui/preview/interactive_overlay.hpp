// The remote control over the live preview without Qt: a short press becomes a tap, a press
// with travel a drag, keys become typed text, a return or a backspace, each sent to the event
// injector the engine holds at that moment. Injections block on the device, so they run one
// after another on the executor given, in the order the input came; their failures are dropped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/preview/focus_veil.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::injection {
class EventInjector;
}

namespace quarnel::ui::preview {

struct OverlayLooks {
  static constexpr double tapTravelLimit = 5;  // points: less is a tap
  static constexpr double minDragSeconds = 0.05;
  static constexpr double maxDragSeconds = 2.0;
};

struct KeyPress {
  // deleteKey deletes before the cursor (Backspace); forwardDeleteKey (Delete) is a function
  // key, which the overlay leaves to the window.
  enum class Key { other, returnKey, deleteKey, forwardDeleteKey };
  Key key = Key::other;
  std::string characters;  // UTF-8, as the key produced them
  bool command = false;
  bool control = false;
};

// The text a key press types: its characters less line breaks, tabs and other white space but
// the plain space, and control and function-key characters; letters, numbers, symbols (emoji
// included) and punctuation stay, in order.
std::string typedText(const std::string& characters);

class InteractiveOverlay {
 public:
  using InjectorSource = std::function<std::shared_ptr<injection::EventInjector>()>;

  InteractiveOverlay(base::Executor& injections, InjectorSource injector, const base::Clock& clock);

  bool enabled = false;
  bool isFocused = false;

  // The press moved or began, at `location` in the overlay's points.
  void pointerChanged(Point location);
  // The press ended at `location` in an overlay of `size`.
  void pointerEnded(Point location, PointSize size);
  // A press that was cancelled rather than ended starts nothing and is forgotten.
  void pointerCancelled() { pressStart_.reset(); }
  // True when handled; ignored presses go on to the window.
  bool handleKeyPress(const KeyPress& press);

  bool isPressing() const { return pressStart_.has_value(); }

 private:
  struct Press {
    Point location;
    base::Date time;
  };
  void inject(std::function<void(injection::EventInjector&)> action);

  base::Executor& injections_;
  InjectorSource injector_;
  const base::Clock& clock_;
  std::optional<Press> pressStart_;
};

}  // namespace quarnel::ui::preview
