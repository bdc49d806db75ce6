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

#include "app/agent_device/physical_device_service.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/target_platform.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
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
  base::Lifetime lifetime_;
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
// The emulator section's fixed texts, kept here once like the iOS half's; the panel draws them.
struct EmulatorSectionTexts {
  static constexpr std::string_view title = "Android Emulator";
  static constexpr std::string_view placeholder = "Select AVD\u2026";
};

struct EmulatorSectionInputs {
  bool toolsFound = true;  // both adb and the emulator tool
  std::vector<std::string> availableAVDs;
  std::map<std::string, platform::ClaimHolderInfo> managerHolders;  // the picker rows' map
  std::optional<std::string> lastError;
};
EmulatorSection emulatorSection(const injection::PreviewConnectionViewModel& vm, const EmulatorSectionInputs& inputs);

// The iOS half of the panel: the "Physical Device" switch, then the simulator or the device
// section. Its fixed texts live here once; the panel draws them.
struct IOSSectionTexts {
  static constexpr std::string_view mirroringSwitch = "Physical Device";
  static constexpr std::string_view simulatorTitle = "iOS Simulator";
  static constexpr std::string_view simulatorPlaceholder = "Select simulator\u2026";
  static constexpr std::string_view runningHeading = "Running";
  static constexpr std::string_view availableHeading = "Available";
  static constexpr std::string_view deviceTitle = "Physical Device";
  static constexpr std::string_view devicePlaceholder = "Select device\u2026";
  static constexpr std::string_view heldWithoutLabel = "In use by another window";
  static constexpr std::string_view unpaired = "Unpaired";
};

// A picker row: the identifier it writes into the selection, its own text, and who else
// holds its candidate.
struct PickerRow {
  std::string tag;
  std::string text;
  std::optional<std::string> inUse;  // "In use by …"
  bool operator==(const PickerRow&) const = default;
};

// The status row and main button under a selected, listed candidate.
struct CandidateStatus {
  StatusCircle circle = StatusCircle::gray;
  std::string text;
  bool inUse = false;  // in use elsewhere: the text is drawn orange
  MainButton button;
  bool operator==(const CandidateStatus&) const = default;
};

// The simulator section: booted simulators under "Running" (left out when none is booted),
// every other one under "Available" (always there, perhaps empty).
struct SimulatorSection {
  std::vector<PickerRow> running;
  std::vector<PickerRow> available;
  std::optional<std::string> selected;
  // Present while the selection is one of the listed simulators.
  std::optional<CandidateStatus> status;
};
struct SimulatorSectionInputs {
  std::vector<platform::SimulatorDevice> simulators;                // the service's list, in its order
  std::map<std::string, platform::ClaimHolderInfo> serviceHolders;  // the picker rows' map
};
SimulatorSection simulatorSection(const injection::PreviewConnectionViewModel& vm, const SimulatorSectionInputs& inputs);

// The device section: every discovered device, the selected one's status, and a main button
// that connects a paired device and pairs an unpaired one.
struct DeviceSection {
  std::vector<PickerRow> rows;
  std::optional<std::string> selected;
  // Present while the selection is one of the discovered devices.
  std::optional<CandidateStatus> status;
  bool pairs = false;  // the button pairs the selected device instead of connecting it
  std::optional<std::string> error;
};
struct DeviceSectionInputs {
  std::vector<agent_device::PhysicalDevice> devices;
  std::map<std::string, platform::ClaimHolderInfo> serviceHolders;  // the picker rows' map
  std::optional<std::string> lastError;
};
DeviceSection deviceSection(const injection::PreviewConnectionViewModel& vm, const DeviceSectionInputs& inputs);
// The selected device's row text: "name (model, iOS version)".
std::string deviceDescription(const agent_device::PhysicalDevice& device);

// The Xcode availability banner above the iOS section: the most fundamental missing tool, or
// none once Xcode, its command-line tools and its licence are in place (unknown passes).
struct XcodeIssue {
  enum class Action { none, openXcodeInAppStore, installCommandLineTools, copyLicenseCommand };
  std::string title;
  std::string body;
  std::string actionLabel;  // empty with Action::none: no fix button
  std::string actionIcon;
  Action action = Action::none;
  bool operator==(const XcodeIssue&) const = default;
};
// Where Xcode cannot exist (`hostIsMacOS` false) the issue says so and offers no fix: there is
// no store to open and no installer to run.
std::optional<XcodeIssue> xcodeIssue(const shell::RequirementStatuses& statuses, bool isInstallingCommandLineTools,
                                     bool hostIsMacOS);

struct XcodeBannerLooks {
  static constexpr double spacing = 10;
  static constexpr double textSpacing = 4;
  static constexpr double padding = 10;
  static constexpr double radius = 8;
  static constexpr double fillOpacity = 0.08;
  static constexpr double borderOpacity = 0.25;
  static constexpr double buttonIconSize = 11;
  static constexpr double buttonSpacing = 4;
  static constexpr double buttonPaddingH = 10;
  static constexpr double buttonPaddingV = 5;
  static constexpr double buttonRadius = 6;
  static constexpr double buttonFillOpacity = 0.15;
  static constexpr double buttonBorderOpacity = 0.4;
};

}  // namespace quarnel::ui::preview
