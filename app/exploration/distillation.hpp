// Applies the service's clean-up of an authored test in place: drops the steps it does not
// keep (never a step with branch steps), makes typed values unique on every run, and anchors
// steps to stable labels instead of transient on-screen values. Returns readable lines.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/inference/prompt_records.hpp"
#include "app/model/interaction.hpp"
#include "app/model/test.hpp"

namespace quarnel::exploration {

struct DistillationResult {
  std::vector<std::string> rewriteLines;
  std::vector<std::string> dropLines;
  std::int64_t keptCount = 0;
};

struct DistillationApplier {
  static DistillationResult apply(const std::vector<std::int64_t>& keepIndices,
                                  const std::optional<std::map<std::string, std::string>>& dropReasons,
                                  const std::optional<std::vector<inference::DistillRewriteDTO>>& rewrites,
                                  model::Test& test, const std::vector<std::int64_t>& committedPositions);
  // (old prompt, new prompt) when the prompt changed.
  static std::optional<std::pair<std::string, std::string>> uniquifyValue(model::Interaction& interaction);
  static std::optional<std::pair<std::string, std::string>> anchorToStableLabel(model::Interaction& interaction,
                                                                                const std::optional<std::string>& transient,
                                                                                const std::optional<std::string>& stable,
                                                                                const std::string& committedText);
};

}  // namespace quarnel::exploration
