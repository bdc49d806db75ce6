/*
 * Turns shell inputs such as names, sizes, scroll offsets and pointer positions into the values a
 * view draws, and keeps a timed list of touch gestures. The sizing and look-up functions are pure
 * and hold no state. Gestures take a longer path: an engine call is posted to the main executor,
 * appended to the observable list, and removed by a pruning loop once its display time is over.
 * That loop lives in delayed tasks, which share a small flag object and check a lifetime watch
 * before they touch the publisher. The folder picker keeps access to the last chosen folder.
 */
#include "app/shell/components.hpp"

#include <algorithm>
#include <cmath>

#include "app/automation/engine_hooks.hpp"
#include "app/shell/theme.hpp"

namespace quarnel::shell {

// The match is exact and case-sensitive, so "Focused" or an empty name gives none.
std::optional<ModalPanelSizing> modalPanelSizingNamed(std::string_view name) {
  if (name == "focused") return ModalPanelSizing::focused;
  if (name == "expansive") return ModalPanelSizing::expansive;
  if (name == "fitted") return ModalPanelSizing::fitted;
  return std::nullopt;
}

SizeF modalPanelSize(ModalPanelSizing sizing, SizeF offered, SizeF content) {
  using L = ModalLooks;
  switch (sizing) {
    case ModalPanelSizing::focused:
      return content;
    case ModalPanelSizing::expansive: {
      // The share is clamped first, then cut to the offer less the margin, then raised to the
      // minimum. An offer of 1000 x 700 gives 720 x 600, as 595 is lifted to 600. A width of 600
      // gives 528, since 560 would eat into the margin. As the minimum is applied last, an offer
      // narrower than 280 still yields 280.
      double width = std::clamp(L::expansiveWidthShare * offered.width, L::expansiveMinWidth, L::expansiveMaxWidth);
      double height =
          std::clamp(L::expansiveHeightShare * offered.height, L::expansiveMinHeight, L::expansiveMaxHeight);
      return {std::max(L::minimumWidth, std::min(offered.width - L::margin, width)),
              std::max(L::minimumHeight, std::min(offered.height - L::margin, height))};
    }
    case ModalPanelSizing::fitted: {
      // For an offered width of 1000 the limit is 928: a content of 400 gets 928, one of 1100
      // keeps 1100. Unlike the expansive case, the outer min uses the whole offer, so an offer of
      // 250 gives 250 for small content, not 280.
      double maxWidth = std::max(offered.width - L::margin, L::minimumWidth);
      double maxHeight = std::max(offered.height - L::margin, L::minimumHeight);
      return {std::max(std::min(offered.width, maxWidth), content.width),
              std::max(std::min(offered.height, maxHeight), content.height)};
    }
  }
  return content;
}

// Only the exact lower-case names match. The texts are views of string literals, so the result
// stays valid after the call.
std::optional<EnvRibbonContent> envRibbonContent(std::string_view environment) {
  if (environment == "dev") {
    return EnvRibbonContent{"DEV", "Quarnel is connected to QuarnelStack-dev. Test data only.", "Environment: DEV",
                            ThemeLooks::green.red, ThemeLooks::green.green, ThemeLooks::green.blue};
  }
  if (environment == "qa") {
    return EnvRibbonContent{"QA", "Quarnel is connected to QuarnelStack-QA. Pre-prod sign-off lane.", "Environment: QA",
                            ThemeLooks::orange.red, ThemeLooks::orange.green, ThemeLooks::orange.blue};
  }
  return std::nullopt;
}

SpinnerMeasures spinnerMeasures(double size) {
  using L = SpinnerLooks;
  return {L::ringShare * size, std::max(L::trackShare * size, L::minTrack), std::max(L::arcShare * size, L::minArc)};
}

EdgeRamps scrollEdgeRamps(double offset, double contentHeight, double containerHeight, double length) {
  double maxOffset = std::max(contentHeight - containerHeight, 0.0);
  // With offset 10, content 500, container 300 and length 24, 190 is hidden below, so the ramps
  // are 10 at the top and 24 at the bottom.
  double hiddenBelow = maxOffset - offset;
  return {std::min(length, std::max(offset, 0.0)), std::min(length, std::max(hiddenBelow, 0.0))};
}

bool LiveTouchIndicatorType::operator==(const LiveTouchIndicatorType& other) const {
  if (kind != other.kind) return false;
  // Only the payload that belongs to the kind is compared; the unused fields of a tap or a scroll
  // can't make two values differ.
  switch (kind) {
    case Case::tap:
      return true;
    case Case::drag:
      return from == other.from && to == other.to;
    case Case::scroll:
      return direction == other.direction;
  }
  return false;
}

std::chrono::milliseconds displayTime(LiveTouchIndicatorType::Case kind) {
  switch (kind) {
    case LiveTouchIndicatorType::Case::tap:
      return TouchIndicatorLooks::tapDisplay;
    case LiveTouchIndicatorType::Case::drag:
      return TouchIndicatorLooks::dragDisplay;
    case LiveTouchIndicatorType::Case::scroll:
      return TouchIndicatorLooks::scrollDisplay;
  }
  return TouchIndicatorLooks::dragDisplay;
}

// One pruning loop. A replaced loop is woken at once for its last pass; the sleep it was in
// then finds it finished.
struct TouchIndicatorPublisher::Loop {
  // Set when another loop takes over: the next pass is then the last, even if indicators remain.
  bool cancelled = false;
  // Checked at the start of each queued task; once set, this loop prunes no more.
  bool finished = false;
};

TouchIndicatorPublisher::TouchIndicatorPublisher(base::Executor& main, const base::Clock& clock)
    : main_(main), clock_(clock) {}

// Queued tasks hold a bare pointer to this object; ending the lifetime makes their watches fail,
// so they return before using it.
TouchIndicatorPublisher::~TouchIndicatorPublisher() { lifetime_.end(); }

bool TouchIndicatorPublisher::loopRunning() const { return loop_ && !loop_->finished; }

void TouchIndicatorPublisher::showTap(double x, double y) { add(LiveTouchIndicatorType::tap(), {x, y}); }

void TouchIndicatorPublisher::showDrag(double fromX, double fromY, double toX, double toY) {
  add(LiveTouchIndicatorType::drag({fromX, fromY}, {toX, toY}), {fromX, fromY});
}

void TouchIndicatorPublisher::showScroll(LiveScrollDirection direction, double x, double y) {
  add(LiveTouchIndicatorType::scroll(direction), {x, y});
}

namespace {

LiveScrollDirection liveDirection(core::ScrollDirection direction) {
  switch (direction) {
    case core::ScrollDirection::up:
      return LiveScrollDirection::up;
    case core::ScrollDirection::left:
      return LiveScrollDirection::left;
    case core::ScrollDirection::right:
      return LiveScrollDirection::right;
    case core::ScrollDirection::down:
    case core::ScrollDirection::auto_:
      return LiveScrollDirection::down;
  }
  return LiveScrollDirection::down;
}

// Forwards engine calls to the publisher. It may outlive the publisher, because it tests the watch
// before each use, but it holds the executor by reference and needs that to stay alive.
class EngineTouchIndicators final : public automation::TouchIndicators {
 public:
  EngineTouchIndicators(base::Executor& main, TouchIndicatorPublisher& publisher, base::Lifetime::Watch alive)
      : main_(main), publisher_(publisher), alive_(std::move(alive)) {}

  void showTap(double x, double y) override {
    onMain([x, y](TouchIndicatorPublisher& publisher) { publisher.showTap(x, y); });
  }
  void showScroll(core::ScrollDirection direction, double x, double y) override {
    const auto shown = liveDirection(direction);
    onMain([shown, x, y](TouchIndicatorPublisher& publisher) { publisher.showScroll(shown, x, y); });
  }
  void showDrag(const base::NormalizedPoint& from, const base::NormalizedPoint& to) override {
    onMain([from, to](TouchIndicatorPublisher& publisher) { publisher.showDrag(from.x, from.y, to.x, to.y); });
  }
  void clear() override {
    onMain([](TouchIndicatorPublisher& publisher) { publisher.clear(); });
  }

 private:
  void onMain(std::function<void(TouchIndicatorPublisher&)> call) {
    // The task captures the pointer, the watch and the call by value, not this adapter, so it can
    // run after the adapter has gone. The watch is tested when the task runs, not when it is
    // posted, as the publisher may end in between.
    main_.post([publisher = &publisher_, alive = alive_, call = std::move(call)] {
      if (alive) call(*publisher);
    });
  }

  base::Executor& main_;
  TouchIndicatorPublisher& publisher_;
  base::Lifetime::Watch alive_;
};

}  // namespace

std::shared_ptr<automation::TouchIndicators> TouchIndicatorPublisher::engineSide() {
  return std::make_shared<EngineTouchIndicators>(main_, *this, lifetime_.watch());
}

void TouchIndicatorPublisher::clear() {
  if (loop_) {
    // Marking the loop finished makes its pending timer return without a pass; resetting the
    // pointer alone would not, since the timer shares ownership of the flags.
    loop_->cancelled = loop_->finished = true;
    loop_.reset();
  }
  active_.set({});
}

void TouchIndicatorPublisher::add(LiveTouchIndicatorType type, PointF location) {
  auto list = active_.value();
  list.push_back({base::Uuid::random(), type, location, clock_.now()});
  active_.set(std::move(list));
  restartLoop();
}

void TouchIndicatorPublisher::restartLoop() {
  // The old loop gets exactly one more pass, whichever task comes first. If the posted task does,
  // it marks the loop finished and the sleeping timer returns; if the timer does, it prunes, sees
  // the cancelled flag and finishes, and the posted task returns.
  if (auto old = std::exchange(loop_, nullptr); old && !old->finished) {
    old->cancelled = true;
    const auto alive = lifetime_.watch();
    main_.post([this, alive, old] {
      if (!alive || old->finished) return;
      old->finished = true;
      prune();
    });
  }
  loop_ = std::make_shared<Loop>();
  schedule(loop_);
}

// Each task queues the next one only after its own pass, so a loop has one timer pending at a time
// and its first pass comes one period after the start.
void TouchIndicatorPublisher::schedule(std::shared_ptr<Loop> loop) {
  const auto alive = lifetime_.watch();
  main_.postAfter(TouchIndicatorLooks::prunePeriod, [this, alive, loop] {
    if (!alive || loop->finished) return;
    prune();
    // Tested after pruning, so the pass that removes the last indicator also ends the loop. The
    // next gesture starts a new one.
    if (loop->cancelled || active_.value().empty()) {
      loop->finished = true;
      return;
    }
    schedule(loop);
  });
}

void TouchIndicatorPublisher::prune() {
  ++passes_;
  auto now = clock_.now();
  auto list = active_.value();
  // The comparison is strict: a tap aged exactly 1200 ms stays, and goes at a later pass, at about
  // 1300 ms if passes run on time.
  std::erase_if(list, [&](const LiveTouchIndicator& indicator) { return now - indicator.timestamp > displayTime(indicator.type.kind); });
  active_.set(std::move(list));
}

std::optional<std::string> DirectoryPicker::chooseDirectory(const std::string& title,
                                                            const std::optional<std::string>& message,
                                                            bool canCreateDirectories) {
  FolderPanelRequest request;
  request.title = title;
  request.message = message;
  request.canCreateDirectories = canCreateDirectories;
  auto chosen = panel_->choose(request);
  // Cancelling returns before any access changes, so the earlier folder stays selected and
  // accessible.
  if (!chosen) return std::nullopt;
  // One folder at a time: the earlier one's access ends before the new one's begins.
  if (selected_) panel_->stopAccess(*selected_);
  panel_->startAccess(*chosen);
  selected_ = *chosen;
  return chosen->string();
}

PointF normalisedHover(PointF location, SizeF size) {
  // Avoids a division by zero before layout. Otherwise the result isn't clamped, and a pointer
  // outside the view gives values below 0 or above 1.
  if (size.width <= 0 || size.height <= 0) return {0.5, 0.5};
  return {location.x / size.width, location.y / size.height};
}

LogoGlow logoGlow(PointF n) {
  // Rescales the offset from the centre so that each edge lies at -1 or 1. At the middle of the
  // right edge, (1, 0.5), the intensity is 0.65; in a corner it would be about 0.505 and is held
  // at 0.55.
  double dx = 2 * (n.x - 0.5), dy = 2 * (n.y - 0.5);
  LogoGlow glow;
  glow.intensity = std::max(1 - 0.35 * std::sqrt(dx * dx + dy * dy), 0.55);
  // The clamp keeps the square roots below real even for a pointer outside the bounds. At the
  // right edge squashX would be about 0.31 and is raised to 0.35, while squashY stays 1 at
  // mid-height.
  double vx = std::clamp(dx, -0.95, 0.95), vy = std::clamp(dy, -0.95, 0.95);
  glow.squashX = std::max(std::sqrt(1 - vx * vx), 0.35);
  glow.squashY = std::max(std::sqrt(1 - vy * vy), 0.45);
  // The inner layer sits slightly above the pointer and the outer one below and to the right. Only
  // the side each shift moves towards is limited, so (1, 0.5) gives (1, 0.46) and (1, 0.58).
  glow.innerCentre = {n.x, std::max(n.y - 0.04, 0.0)};
  glow.outerCentre = {std::min(n.x + 0.06, 1.0), std::min(n.y + 0.08, 1.0)};
  return glow;
}

}  // namespace quarnel::shell
