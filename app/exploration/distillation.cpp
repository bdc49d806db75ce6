/*
 * Edits a test's step list from a list of positions to keep, optional rewrites and optional
 * reasons for drops. `apply` rewrites prompts first and removes steps afterwards, because the
 * positions it is given refer to the list as it stood on entry. Each rewriter returns the old and
 * new prompt, or nothing when it left the step alone, and `apply` turns a returned pair into a
 * readable line.
 */
#include "app/exploration/distillation.hpp"

#include <algorithm>
#include <set>

#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

constexpr std::string_view kRandomDigits = "[[randomDigits(6)]]";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  std::size_t position = 0;
  // `from` must not be empty, since an empty match would be found again without end. Going on
  // after the inserted text keeps a `to` that contains `from` from being replaced again.
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    position += to.size();
  }
  return text;
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::optional<std::pair<std::string, std::string>> DistillationApplier::uniquifyValue(model::Interaction& interaction) {
  if (interaction.kind() != model::InteractionKind::input) return std::nullopt;
  const std::string old = interaction.prompt();
  // A prompt that already holds a random placeholder stays as it is, so applying the rewrite twice
  // adds one placeholder, not two.
  if (old.empty() || old.find("[[random") != std::string::npos) return std::nullopt;
  std::string updated = old;
  if (auto at = updated.find('@'); at != std::string::npos) updated.insert(at, kRandomDigits);
  else updated += kRandomDigits;
  interaction.setPrompt(updated);
  return std::make_pair(old, updated);
}

std::optional<std::pair<std::string, std::string>> DistillationApplier::anchorToStableLabel(
    model::Interaction& interaction, const std::optional<std::string>& transient, const std::optional<std::string>& stable,
    const std::string& committedText) {
  if (interaction.kind() == model::InteractionKind::input) return std::nullopt;  // typed text is data, not a label
  const std::string from(transient ? base::trimmed(*transient) : std::string_view());
  const std::string to(stable ? base::trimmed(*stable) : std::string_view());
  if (from.empty() || to.empty() || from == to) return std::nullopt;
  // The new label must occur in some committed prompt; one that the test mentions nowhere is
  // refused.
  if (committedText.find(to) == std::string::npos) return std::nullopt;
  const std::string old = interaction.prompt();
  if (old.find(from) == std::string::npos) return std::nullopt;
  std::string updated = replaceAll(old, from, to);
  if (updated == old) return std::nullopt;
  interaction.setPrompt(updated);
  return std::make_pair(old, updated);
}

DistillationResult DistillationApplier::apply(const std::vector<std::int64_t>& keepIndices,
                                              const std::optional<std::map<std::string, std::string>>& dropReasons,
                                              const std::optional<std::vector<inference::DistillRewriteDTO>>& rewrites,
                                              model::Test& test, const std::vector<std::int64_t>& committedPositions) {
  DistillationResult result;
  const std::set<std::int64_t> keep(keepIndices.begin(), keepIndices.end());
  auto steps = test.toolboxItems();
  auto inside = [&](std::int64_t position) { return position >= 0 && position < static_cast<std::int64_t>(steps.size()); };

  std::string committedText;
  bool first = true;
  // Gathered before the rewrites, so labels are checked against the prompts as they were
  // committed. The line break keeps a label from matching across the seam of two prompts.
  for (auto position : committedPositions) {
    if (!inside(position) || !steps[position]->interaction()) continue;
    if (!first) committedText += '\n';
    committedText += steps[position]->interaction()->prompt();
    first = false;
  }

  for (const auto& rewrite : rewrites.value_or(std::vector<inference::DistillRewriteDTO>{})) {
    if (!inside(rewrite.index) || !keep.contains(rewrite.index)) continue;
    auto& interaction = steps[rewrite.index]->interaction();
    if (!interaction) continue;
    std::optional<std::pair<std::string, std::string>> change;
    if (rewrite.op == "uniquifyValue") change = uniquifyValue(*interaction);
    else if (rewrite.op == "anchorToStableLabel")
      change = anchorToStableLabel(*interaction, rewrite.transientFragment, rewrite.stableFragment, committedText);
    else continue;
    if (change)
      result.rewriteLines.push_back("[" + std::to_string(rewrite.index) + "] " + rewrite.op + ": " + inQuotes(change->first) +
                                    " → " + inQuotes(change->second));
  }

  std::vector<std::int64_t> drops;
  // Steps whose position is not among the committed ones are left in place, whether or not they
  // are in `keep`.
  for (auto position : committedPositions) {
    const bool isProtected = inside(position) && !steps[position]->children().empty();
    if (!keep.contains(position) && !isProtected) drops.push_back(position);
  }
  // Highest first, so a removal does not shift the positions still to come: taking out 4 and then
  // 1 hits the intended steps, whereas after removing 1 the old step 4 would sit at 3.
  std::sort(drops.begin(), drops.end(), std::greater<>());
  for (auto position : drops) {
    if (!inside(position)) continue;
    auto removed = steps[position];
    steps.erase(steps.begin() + position);
    std::string reason = "no rationale";
    if (dropReasons)
      if (auto found = dropReasons->find(std::to_string(position)); found != dropReasons->end()) reason = found->second;
    const std::string type = removed->interaction() ? removed->interaction()->interactionType() : "";
    result.dropLines.push_back("[" + std::to_string(position) + "] " + type + " — " + reason);
  }
  // Positions outside the list count as drops too, though they remove nothing and add no line.
  result.keptCount = static_cast<std::int64_t>(committedPositions.size()) - static_cast<std::int64_t>(drops.size());
  // The removals were made on a copy of the list and reach the test here; rewritten prompts
  // changed earlier, through the interactions the copy shares.
  test.setToolboxItems(std::move(steps));
  return result;
}

}  // namespace quarnel::exploration
