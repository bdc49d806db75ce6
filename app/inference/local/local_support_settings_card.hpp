// The local-inference settings card as a view model: what the card shows for the manager's
// published state (badges, texts, which rows and switches, which of them are enabled) and the
// one manager call each user action makes. The card keeps no state of its own; the screen binds
// to `LocalSupportCard` values made from each new state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/inference/local/local_support_manager.hpp"

namespace quarnel::inference {

enum class CardColour { accent, secondary, green, orange };

struct StatusBadgeModel {
  std::string text;
  CardColour colour = CardColour::accent;
  bool operator==(const StatusBadgeModel&) const = default;
};

struct SwitchModel {
  bool isOn = false;
  bool isEnabled = true;
  bool operator==(const SwitchModel&) const = default;
};

struct ModelLineModel {
  std::string id;  // the manifest entry's backend model name
  std::string displayName;
  bool isReady = false;
  std::string symbol;  // "checkmark.circle.fill" or "arrow.down.circle"
  std::string statusText;  // "Ready" or "Not downloaded"
  bool operator==(const ModelLineModel&) const = default;
};

// The on-device status under its switch: one of these kinds.
struct OnDeviceStatusModel {
  enum class Kind { downloading, failed, working, models, noModels };
  Kind kind = Kind::models;
  std::string text;        // downloading, failed, working, noModels
  double fraction = 0;     // downloading: the bar's value out of 1
  bool showsTryAgain = false;
  std::vector<ModelLineModel> models;
  bool operator==(const OnDeviceStatusModel&) const = default;
};

struct ClaudeStatusModel {
  bool isProbing = false;  // a spinner and `text`, nothing else
  std::string symbol;      // before `text`, when no badge
  std::optional<StatusBadgeModel> badge;
  std::string text;
  bool showsInstallLink = false;  // "Get Claude Code"
  bool showsRecheck = false;
  bool operator==(const ClaudeStatusModel&) const = default;
};

struct LocalSupportCard {
  static constexpr const char* kTitle = "Local Support";
  static constexpr const char* kIconSymbol = "cpu";
  static constexpr const char* kMasterLabel = "Enable Local Support";
  static constexpr const char* kOnDeviceTitle = "On this machine";
  static constexpr const char* kClaudeTitle = "Your Claude subscription";
  static constexpr const char* kClaudeCaption =
      "Runs eligible inference through your own Claude plan with the Claude Code command-line tool.";
  static constexpr const char* kInstallLinkText = "Get Claude Code";
  static constexpr const char* kInstallPage = "https://docs.anthropic.com/en/docs/claude-code/setup";
  static constexpr const char* kTryAgain = "Try Again";
  static constexpr const char* kRecheck = "Re-check";
  // sRGB 0.133, 0.827, 0.933.
  static constexpr double kAccentRed = 0.133, kAccentGreen = 0.827, kAccentBlue = 0.933;

  CardColour iconTint = CardColour::secondary;
  std::optional<StatusBadgeModel> headerBadge;
  std::string description;
  SwitchModel master;
  std::optional<std::string> warning;  // master switch off with a last error
  bool showsEngineRows = false;
  SwitchModel onDevice;
  std::string onDeviceCaption;
  std::optional<OnDeviceStatusModel> onDeviceStatus;
  SwitchModel claude;
  std::optional<ClaudeStatusModel> claudeStatus;
  bool operator==(const LocalSupportCard&) const = default;

  static LocalSupportCard from(const LocalSupportState& state);
};

// The card's actions: each one call on the manager, which returns at once.
class LocalSupportCardActions {
 public:
  explicit LocalSupportCardActions(std::shared_ptr<LocalSupportManager> manager) : manager_(std::move(manager)) {}
  void shown() { manager_->refreshStatus(); }
  void masterSwitchChanged(bool on) { manager_->setEnabled(on); }
  void onDeviceSwitchChanged(bool on) { manager_->setOllamaEnabled(on); }
  void claudeSwitchChanged(bool on) { manager_->setClaudeEnabled(on); }
  void tryAgain() { manager_->runOllamaSetup(); }
  void recheck() { manager_->refreshClaudeStatus(LocalSupportManager::ClaudeCheck::forcedProbe); }

 private:
  std::shared_ptr<LocalSupportManager> manager_;
};

}  // namespace quarnel::inference
