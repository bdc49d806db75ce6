/*
 * Turns one LocalSupportState into a finished LocalSupportCard by computation alone: it calls
 * nothing on the manager and keeps nothing between calls, so equal states give equal cards.
 * `LocalSupportCard::from` sets the parts that show in both positions of the master switch,
 * returns early when that switch is off, and otherwise adds the two engine rows. Three helpers
 * work out the header badge, the on-device status and the Claude status from the same state. The
 * setup stage matters most: while it is busy, the master and on-device switches are locked.
 */
#include "app/inference/local/local_support_settings_card.hpp"

namespace quarnel::inference {

namespace {

using StageKind = LocalSetupStage::Kind;
using ClaudeKind = ClaudeEngineStatus::Kind;

// The default branch stands for the four busy stages, so a stage kind added later would read as
// setting up until it gets a case here.
std::optional<StatusBadgeModel> headerBadgeFor(const LocalSupportState& state) {
  if (!state.isEnabled) return std::nullopt;
  switch (state.setupStage.kind) {
    case StageKind::failed: return StatusBadgeModel{"Action needed", CardColour::orange};
    case StageKind::ready: return StatusBadgeModel{"Ready", CardColour::green};
    case StageKind::idle: return StatusBadgeModel{"On", CardColour::accent};
    default: return StatusBadgeModel{"Setting up\xE2\x80\xA6", CardColour::accent};
  }
}

// The setup stage outranks the model list: a running or failed setup replaces it, and just idle
// and ready go on to the models below.
OnDeviceStatusModel onDeviceStatusFor(const LocalSupportState& state) {
  using Kind = OnDeviceStatusModel::Kind;
  const auto& stage = state.setupStage;
  switch (stage.kind) {
    case StageKind::downloadingModel:
      return {Kind::downloading, "Downloading " + stage.text + "\xE2\x80\xA6", stage.fraction, false, {}};
    case StageKind::failed: return {Kind::failed, stage.text, 0, true, {}};
    case StageKind::checking: return {Kind::working, "Checking for Ollama\xE2\x80\xA6", 0, false, {}};
    case StageKind::installingRuntime: return {Kind::working, "Installing Ollama\xE2\x80\xA6 (one-time)", 0, false, {}};
    case StageKind::startingRuntime: return {Kind::working, "Starting Ollama\xE2\x80\xA6", 0, false, {}};
    case StageKind::idle:
    case StageKind::ready: break;
  }
  if (state.models.empty()) {
    return {Kind::noModels,
            "No on-device models are required yet. This engine stays on and engages automatically when one becomes "
            "available.",
            0, false, {}};
  }
  OnDeviceStatusModel list{Kind::models, "", 0, false, {}};
  for (const auto& model : state.models) {
    // Readiness is looked up by the backend model name, not by the runtime's tag, because
    // `readyModels` holds backend names.
    bool ready = state.readyModels.contains(model.model);
    list.models.push_back({model.model, model.displayName, ready, ready ? "checkmark.circle.fill" : "arrow.down.circle",
                           ready ? "Ready" : "Not downloaded"});
  }
  return list;
}

ClaudeStatusModel claudeStatusFor(const LocalSupportState& state) {
  ClaudeStatusModel status;
  // Returning before `showsRecheck` is set leaves the button out while a probe runs, and the
  // previous status is not shown beside the spinner.
  if (state.isProbingClaude) {
    status.isProbing = true;
    status.text = "Checking your Claude account\xE2\x80\xA6";
    return status;
  }
  status.showsRecheck = true;
  switch (state.claudeStatus.kind) {
    case ClaudeKind::unknown:
      status.symbol = "questionmark.circle";
      status.text = "Not checked yet.";
      break;
    case ClaudeKind::notInstalled:
      status.symbol = "arrow.down.circle";
      status.text = "Claude Code isn't installed on this machine.";
      status.showsInstallLink = true;
      break;
    case ClaudeKind::needsSignIn:
      status.badge = StatusBadgeModel{"Sign in needed", CardColour::orange};
      status.text = "Run `claude` in Terminal and sign in, then re-check.";
      break;
    case ClaudeKind::ready:
      status.badge = StatusBadgeModel{"Signed in", CardColour::green};
      status.text = "Claude Code detected";
      break;
    case ClaudeKind::cold:
      status.badge = StatusBadgeModel{"Paused", CardColour::orange};
      status.text = state.claudeStatus.reason;
      break;
  }
  return status;
}

}  // namespace

LocalSupportCard LocalSupportCard::from(const LocalSupportState& state) {
  LocalSupportCard card;
  const bool busy = state.setupStage.isBusy();
  const bool eligible = state.isEligible();
  card.iconTint = state.isEnabled ? CardColour::accent : CardColour::secondary;
  card.headerBadge = headerBadgeFor(state);
  card.description =
      state.isEnabled
          ? "Eligible inference runs without Quarnel's cloud doing the work \xE2\x80\x94 on this machine, or through your own "
            "Claude subscription."
          : "Run eligible Quarnel inference without the Quarnel cloud doing the work \xE2\x80\x94 on this machine (private, "
            "offline-capable) or through your own Claude subscription.";
  card.master = {state.isEnabled, !busy};
  // With the master switch off the engine rows keep their defaults, and this is the one place
  // where `lastError` reaches the card.
  if (!state.isEnabled) {
    card.warning = state.lastError;
    return card;
  }
  card.showsEngineRows = true;
  card.onDevice = {state.isOllamaEnabled, eligible && !busy};
  if (eligible) {
    card.onDeviceCaption = "Runs eligible inference on this machine via a local Ollama runtime \xE2\x80\x94 private and offline-capable.";
  } else {
    // An unknown capability counts as not eligible but has no reason to give, so the general
    // sentence stands in for it.
    auto reason = state.capability ? state.capability->ineligibilityReason() : std::nullopt;
    card.onDeviceCaption = reason.value_or("This machine doesn't meet the on-device requirements.");
  }
  if (state.isOllamaEnabled) card.onDeviceStatus = onDeviceStatusFor(state);
  // A missing Claude Code locks the switch just while it is off; a switch that is already on can
  // still be turned off.
  card.claude = {state.isClaudeEnabled, !(state.claudeStatus.kind == ClaudeKind::notInstalled && !state.isClaudeEnabled)};
  // The status also shows with the switch off when the tool is missing, since it carries the
  // install link and the re-check that lead out of the locked switch.
  if (state.isClaudeEnabled || state.claudeStatus.kind == ClaudeKind::notInstalled) card.claudeStatus = claudeStatusFor(state);
  return card;
}

}  // namespace quarnel::inference
