// The device preview pane's rules without Qt: which content the device area shows (the live
// frame with pointer input, the last good frame through a short drop, the connection status
// panel or the quick-connect panel), the 3 s grace that hides a short drop, and the texts,
// symbols and button states of the status and quick-connect panels.
//
// Threads: everything here lives on the main executor, as do the observables it follows.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/injection/analysis_view_model.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/target_platform.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::preview {

struct PaneLooks {
  static constexpr double previewSize = 620;
  static constexpr double phoneAspect = 2.16;
  static constexpr double phoneWidth = previewSize / phoneAspect;  // ≈ 287.04
  static constexpr double columnSpacing = 12;
  static constexpr double cardMaxWidth = phoneWidth - 32;
  static constexpr std::chrono::seconds graceDuration{3};
  static double cornerRadius(platform::TargetPlatform platform) {
    return platform == platform::TargetPlatform::iOS ? 38 : 0;
  }
};

enum class PaneContent { live, lastFrame, statusPanel, quickConnect };

// Follows the frames, the agent and the connection and picks the device area's content. Every
// observable must outlive the pane.
class DevicePreviewPane {
 public:
  struct Sources {
    base::Observable<injection::PreviewFrameRef>& image;
    base::Observable<bool>& isSimulatorConnected;
    base::Observable<bool>& isAgentReady;
    base::Observable<bool>& isReconnecting;
    base::Observable<injection::ConnectionPhase>& connectionPhase;
  };

  DevicePreviewPane(base::Executor& main, Sources sources);
  ~DevicePreviewPane();
  DevicePreviewPane(const DevicePreviewPane&) = delete;
  DevicePreviewPane& operator=(const DevicePreviewPane&) = delete;

  base::Observable<PaneContent> content{PaneContent::quickConnect};
  // The frame drawn: the live one, or the last good one through a drop; none otherwise.
  base::Observable<injection::PreviewFrameRef> shownFrame;

  bool isFullyConnected() const;
  bool isGracePeriod() const { return isGracePeriod_; }
  bool hasBeenFullyConnected() const { return hasBeenFullyConnected_; }
  const injection::PreviewFrameRef& lastValidImage() const { return lastValidImage_; }

 private:
  void frameChanged();
  void updateGracePeriod();
  void graceExpired(unsigned generation);
  void recompute();

  base::Executor& main_;
  Sources sources_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  injection::PreviewFrameRef lastValidImage_;
  bool isGracePeriod_ = false;
  bool hasBeenFullyConnected_ = false;
  // A grace timer whose generation is no longer current was cancelled and writes nothing.
  unsigned graceGeneration_ = 0;
  std::vector<base::Subscription> subscriptions_;
};

// The connection status panel: what it says and which buttons it offers.
struct StatusPanel {
  enum class Indicator { spinner, failure, unlock };
  enum class Buttons { none, retryAndDisconnect, cancel };
  Indicator indicator = Indicator::spinner;
  std::string symbol;  // the indicator's symbol; empty for the spinner
  std::string title;
  std::string subtitle;
  bool showsRetryLine = false;  // "Retrying automatically…"
  Buttons buttons = Buttons::none;
  bool operator==(const StatusPanel&) const = default;
};

// A status beginning "Failed" or "Stopped" is a lost agent.
bool isAgentFailed(const std::string& agentStatus);
StatusPanel connectionStatusPanel(const std::string& agentStatus, bool isWaitingForUnlock);

// The quick-connect panel's header for a platform (and iOS's physical-device switch).
struct QuickConnectHeader {
  std::string symbol;
  std::string title;
  std::string subtitle;
};
QuickConnectHeader quickConnectHeader(platform::TargetPlatform platform, bool isiPhoneMirroringEnabled);

// The status row's circle.
enum class StatusCircle { orange, green, gray };
StatusCircle statusCircle(bool inUseElsewhere, bool ready);

// A section's main button: the spinner while busy, "Retry" (orange) after a failure, else the
// section's title; disabled while busy or, where the section says so, while in use elsewhere.
struct MainButton {
  bool showsSpinner = false;
  std::string label;
  bool orange = false;
  bool enabled = true;
  bool operator==(const MainButton&) const = default;
};
MainButton mainButton(const injection::ConnectionPhase& phase, const std::string& title, bool disabledByUse);

// The emulator section as drawn: the SDK-missing row, or the AVD rows, the status row, the
// button and the error line.
struct EmulatorSection {
  struct Row {
    std::string name;
    std::optional<std::string> inUse;  // "In use by …"
  };
  bool sdkMissing = false;
  std::vector<Row> rows;
  std::optional<std::string> selected;
  // Present while an AVD is selected.
  std::optional<StatusCircle> circle;
  std::string statusText;
  bool statusInUse = false;
  std::optional<MainButton> button;
  std::optional<std::string> error;
};
inline constexpr std::string_view kSdkMissingText =
    "Android SDK not found. Install Android Studio to enable Android builds.";

struct EmulatorSectionInputs {
  bool toolsFound = true;  // both adb and the emulator tool
  std::vector<std::string> availableAVDs;
  std::map<std::string, platform::ClaimHolderInfo> managerHolders;  // the picker rows' map
  std::optional<std::string> lastError;
};
EmulatorSection emulatorSection(const injection::PreviewConnectionViewModel& vm, const EmulatorSectionInputs& inputs);

}  // namespace quarnel::ui::preview
