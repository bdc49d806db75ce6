// The shared interface components' decisions, without Qt: the modal scaffold's panel sizes,
// the spinner's measures, the scroll edge fade's ramps and the live touch indicators of a
// running test, the name dialog's rule and the folder picker. Each component's looks (sizes, colours, durations, texts) live in its struct
// here, and the QML binds to them. Main executor only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/theme.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::automation {
class TouchIndicators;
}

namespace quarnel::shell {

struct SizeF {
  double width = 0, height = 0;
  bool operator==(const SizeF&) const = default;
};

struct PointF {
  double x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

// The application's accent and the lighter cyan of the spinner's arc end (sRGB).
struct AccentLooks {
  static constexpr double red = 0.133, green = 0.827, blue = 0.933;
  static constexpr double lightRed = 0.404, lightGreen = 0.91, lightBlue = 0.976;
};

// --- Modal scaffold --------------------------------------------------------------------------

enum class ModalPanelSizing { focused, expansive, fitted };

std::optional<ModalPanelSizing> modalPanelSizingNamed(std::string_view name);

struct ModalLooks {
  static constexpr double margin = 72;  // kept free around expansive and fitted panels
  static constexpr double minimumWidth = 280, minimumHeight = 240;
  static constexpr double expansiveWidthShare = 0.72, expansiveMinWidth = 560, expansiveMaxWidth = 980;
  static constexpr double expansiveHeightShare = 0.85, expansiveMinHeight = 600, expansiveMaxHeight = 820;
  static constexpr double backdropOpacity = 0.6, backdropCornerRadius = 20;
  static constexpr double glassTintOpacity = 0.3;  // black
  static constexpr double shadowOpacity = 0.3, shadowRadius = 20, shadowOffsetY = 10;
  static constexpr double enterScale = 0.95;
  static constexpr int dismissMs = 200;
  static constexpr double headerLeft = 24, headerRight = 24, headerTop = 20, headerBottom = 16;
  static constexpr std::string_view closeSymbol = "xmark.circle.fill";
};

// The panel's size in an offered area for a content of its own size `content`. Focused panels
// take the content's size; expansive ones a fixed frame; fitted ones grow to the offer (limited
// by the maxima) around a smaller content, while a larger content keeps its own size.
SizeF modalPanelSize(ModalPanelSizing sizing, SizeF offered, SizeF content);

// --- Spinner ---------------------------------------------------------------------------------

struct SpinnerLooks {
  static constexpr double defaultSize = 18;
  static constexpr double ringShare = 0.85, trackShare = 0.045, minTrack = 0.8, arcShare = 0.065, minArc = 1.2;
  static constexpr double trackOpacity = 0.13;
  static constexpr double arcLength = 0.3;  // of the circumference, from the rightmost point, clockwise
  static constexpr int turnMs = 950;        // one full turn, linear, forever
};

struct SpinnerMeasures {
  double ringDiameter, trackWidth, arcWidth;
  bool operator==(const SpinnerMeasures&) const = default;
};

SpinnerMeasures spinnerMeasures(double size);

// --- Small widgets -----------------------------------------------------------------------------

struct SmallWidgetLooks {
  static constexpr double badgePadX = 8, badgePadY = 3, badgeFillOpacity = 0.15, badgeEdgeOpacity = 0.40;
  static constexpr double tileSize = 34, tileIconSize = 17, tileCornerRadius = 9;
  static constexpr double tileFillOpacity = 0.15, tileEdgeOpacity = 0.30;
  static constexpr double failureSpacing = 4, failureIconOpacity = 0.85, failureTextOpacity = 0.95;
  static constexpr std::string_view failureSymbol = "info.circle.fill";
  static constexpr double ribbonSpacing = 8, ribbonPadY = 4, ribbonFontSize = 12;
  static constexpr double ribbonBadgePadX = 6, ribbonBadgePadY = 2, ribbonBadgeRadius = 3, ribbonBadgeOpacity = 0.25;
  static constexpr double ribbonTextOpacity = 0.95, ribbonFillOpacity = 0.85;
  // A row button confirms its press with this title for a moment after running its action.
  static constexpr std::string_view ackTitle = "Done";
  static constexpr double ackSeconds = 1.6;
  // The platforms as choices, badges and chips name them.
  static constexpr std::string_view allPlatformsTitle = "All", iosTitle = "iOS", androidTitle = "Android";
};

// What the environment ribbon shows for a non-production backend; none for production (and
// for any name it does not know), where the ribbon takes no space.
struct EnvRibbonContent {
  std::string_view shortName, message, accessibilityLabel;
  double red, green, blue;  // the strip's colour, at SmallWidgetLooks::ribbonFillOpacity
};
std::optional<EnvRibbonContent> envRibbonContent(std::string_view environment);

// --- Name dialog, input fields and the folder picker ------------------------------------------

struct InputFieldLooks {
  static constexpr double padX = 12, padY = 10, cornerRadius = 10, edgeWidth = 1;
  static constexpr double fillOpacity = 0.06, edgeOpacity = 0.22;  // white
};

struct NameDialogLooks {
  static constexpr double width = 300, height = 200, spacing = 20, padding = ThemeLooks::defaultPadding;
  static constexpr double cornerRadius = 16, tintOpacity = 0.3;  // black
  static constexpr std::string_view cancelTitle = "Cancel";
};

// The name dialog's confirm: an empty text does nothing and keeps the dialog open; any other
// text, spaces included and untrimmed, is the name.
inline bool nameDialogAccepts(std::string_view typed) { return !typed.empty(); }

// The system's folder panel, as the picker asks for it; and access to a chosen folder where
// the platform grants it per folder (none on Linux).
struct FolderPanelRequest {
  std::string title;
  std::optional<std::string> message;
  bool canCreateDirectories = false;
  std::string prompt = "Select";
};

// The window's own folder panel, where the platform offers none to a Qt Quick window.
struct FolderPanelLooks {
  static constexpr double width = 520, height = 460, padding = 20, spacing = 12, cornerRadius = 16;
  static constexpr double rowHeight = 32, rowCornerRadius = 6, listCornerRadius = 10;
  static constexpr double listFillOpacity = 0.05, hoverOpacity = 0.08;  // white
  static constexpr std::string_view folderSymbol = "folder.fill", upSymbol = "chevron.up";
  static constexpr std::string_view newFolderTitle = "New Folder", cancelTitle = "Cancel";
  static constexpr std::string_view newFolderPlaceholder = "Folder name";
};

class FolderPanel {
 public:
  virtual ~FolderPanel() = default;
  // Shows the panel for one folder and blocks until it closes: the chosen folder, or none
  // when the user cancelled.
  virtual std::optional<std::filesystem::path> choose(const FolderPanelRequest& request) = 0;
  virtual void startAccess(const std::filesystem::path&) {}
  virtual void stopAccess(const std::filesystem::path&) {}
};

// Remembers the last folder chosen, and holds access to that one folder only.
class DirectoryPicker {
 public:
  explicit DirectoryPicker(std::shared_ptr<FolderPanel> panel) : panel_(std::move(panel)) {}

  // The chosen folder's path; none when cancelled, which changes nothing.
  std::optional<std::string> chooseDirectory(const std::string& title, const std::optional<std::string>& message,
                                             bool canCreateDirectories);
  const std::optional<std::filesystem::path>& selectedDirectory() const { return selected_; }

 private:
  std::shared_ptr<FolderPanel> panel_;
  std::optional<std::filesystem::path> selected_;
};

// --- Hover effects ---------------------------------------------------------------------------

struct HoverLiftLooks {
  static constexpr double highlightOpacity = 0.12;  // of the tint, at the pointer
  static constexpr double shadowOpacity = 0.30, shadowRadius = 16, shadowOffsetY = 6;
  static constexpr double idleShadowOpacity = 0.10, idleShadowRadius = 6, idleShadowOffsetY = 2;
  // The lift and the highlight's following move on the Theme's liftSpring and followSpring.
};

struct LogoGlowLooks {
  // The glow fades in and out over this ease-out; it follows the pointer on the Theme's
  // glowFollowSpring.
  static constexpr int fadeMs = 400;
};

// The pointer in unit coordinates of a view's bounds ((0, 0) top left); the centre while the
// view has no size yet.
PointF normalisedHover(PointF location, SizeF size);

// The logo's glow for a pointer at `n`: how strong it is, how it flattens towards an edge,
// and where its two layers are centred.
struct LogoGlow {
  double intensity = 1, squashX = 1, squashY = 1;
  PointF innerCentre, outerCentre;
  bool operator==(const LogoGlow&) const = default;
};
LogoGlow logoGlow(PointF n);

// --- Section card and scroll edge fade -------------------------------------------------------

struct SectionCardLooks {
  static constexpr double spacing = 12, inset = 16, cornerRadius = 12;
  static constexpr double fillOpacity = 0.05, dividerOpacity = 0.10;  // white
};

struct EdgeRamps {
  double top = 0, bottom = 0;
  bool operator==(const EdgeRamps&) const = default;
};

// How far each edge of a vertical scroll view fades: the hidden amount on that side, at most
// `length`. Overscroll on either side fades nothing there.
EdgeRamps scrollEdgeRamps(double offset, double contentHeight, double containerHeight, double length);

// --- Live touch indicators -------------------------------------------------------------------

// The four ways a scroll is drawn; an engine scroll whose direction was left to the engine
// (`auto`) is shown as a scroll down, the way lists are read.
enum class LiveScrollDirection { up, down, left, right };

// What a gesture was: a tap, a drag from one point to another, or a scroll one way. Two are
// equal when they are the same case with equal payloads (a tap has none).
struct LiveTouchIndicatorType {
  enum class Case { tap, drag, scroll };
  static LiveTouchIndicatorType tap() { return {}; }
  static LiveTouchIndicatorType drag(PointF from, PointF to) { return {Case::drag, from, to}; }
  static LiveTouchIndicatorType scroll(LiveScrollDirection direction) { return {Case::scroll, {}, {}, direction}; }

  Case kind = Case::tap;
  PointF from, to;                                          // drags only
  LiveScrollDirection direction = LiveScrollDirection::up;  // scrolls only
  bool operator==(const LiveTouchIndicatorType& other) const;
};

struct LiveTouchIndicator {
  base::Uuid id;
  LiveTouchIndicatorType type;
  PointF location;  // normalised: the tap point, the scroll anchor, or a drag's start point
  base::Date timestamp;
  bool operator==(const LiveTouchIndicator&) const = default;
};

struct TouchIndicatorLooks {
  static constexpr std::chrono::milliseconds tapDisplay{1200}, scrollDisplay{1300}, dragDisplay{1500};
  static constexpr std::chrono::milliseconds prunePeriod{100};
  static constexpr double dotSize = 25;
  // A tap's press springs for this long before the finger settles, whether or not the spring
  // has come to rest: the later phases keep to the clock, so the tap has faded out before its
  // display time ends.
  static constexpr int tapPressMs = 300;
};

std::chrono::milliseconds displayTime(LiveTouchIndicatorType::Case kind);

// The gestures a running test sent to the device, each listed until its display time has
// passed. A new gesture restarts the pruning loop; the loop it replaces still prunes once and
// ends, and the loop ends by itself once the list is empty.
class TouchIndicatorPublisher {
 public:
  TouchIndicatorPublisher(base::Executor& main, const base::Clock& clock);
  ~TouchIndicatorPublisher();

  base::Observable<std::vector<LiveTouchIndicator>>& activeIndicators() { return active_; }
  const base::Observable<std::vector<LiveTouchIndicator>>& activeIndicators() const { return active_; }

  void showTap(double x, double y);
  void showDrag(double fromX, double fromY, double toX, double toY);
  void showScroll(LiveScrollDirection direction, double x, double y);
  // Removes every indicator at once and stops the loop.
  void clear();

  // The engine's side of the publisher, for the composition root to hand to the engine: its
  // calls come from a run's worker and reach this publisher on the main executor, in the
  // order they were made; once the publisher is gone they do nothing.
  std::shared_ptr<automation::TouchIndicators> engineSide();

  // Pruning passes run so far (loops that were replaced included), for tests and diagnostics.
  int prunePasses() const { return passes_; }
  bool loopRunning() const;

 private:
  struct Loop;
  void add(LiveTouchIndicatorType type, PointF location);
  void restartLoop();
  void schedule(std::shared_ptr<Loop> loop);
  void prune();

  base::Executor& main_;
  const base::Clock& clock_;
  base::Observable<std::vector<LiveTouchIndicator>> active_{std::vector<LiveTouchIndicator>{}};
  std::shared_ptr<Loop> loop_;
  base::Lifetime lifetime_;
  int passes_ = 0;
};

}  // namespace quarnel::shell
