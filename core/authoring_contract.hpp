// The prose half of what an AI agent is told about authoring tests: the rules the input
// schema cannot express, and guidance for each step type, as one Markdown document.
// The hints of the individually authored types are the input schema's own, so the two never
// disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/step_vocabulary.hpp"

namespace quarnel::core {

struct AuthoringContract {
  struct TypeGuidance {
    InteractionType type;
    std::string hint;
  };

  // The contract's revision. Nothing reads or publishes it.
  static constexpr std::int64_t version = 17;

  // The general rules: a Markdown text under "# Quarnel test-authoring contract", with no
  // trailing line break.
  static const std::string_view generalContract;

  // One entry per step type, in InteractionType's case order.
  static std::vector<TypeGuidance> perTypeGuidance();

  // The hint of `type`, or nothing when the list has no entry for it.
  static std::optional<std::string> guidance(InteractionType type);

  // One type's section as the whole document holds it: "## <wire name>", an empty line, the
  // hint. Nothing when the list has no entry for the type.
  static std::optional<std::string> section(InteractionType type);

  // generalContract, then "# Per-interaction guidance" and every type's section, in order.
  static std::string fullMarkdown();
};

}  // namespace quarnel::core
