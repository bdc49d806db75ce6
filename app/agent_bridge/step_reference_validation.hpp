// Before agent-imported tests are stored, their references by name are resolved against the
// project's tests and the earlier tests of the same import: reuse steps become copies of the
// steps they name, user-defined steps that only name a template become that template, and
// run-test steps that name their target get its id. The first reference that cannot be
// resolved refuses the whole import with one message written for the agent.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/model/test.hpp"
#include "app/model/user_defined_interaction.hpp"

namespace quarnel::agent_bridge {

struct StepReferenceValidation {
  // The saved templates, reloaded from disk at each call.
  using ReloadTemplates = std::function<std::vector<model::UserDefinedTemplate>()>;

  // Changes `imported` in place; `known` (the project's tests) is copied, never changed.
  // Nothing on success, else the message of the first unresolved reference.
  static std::optional<std::string> validateReferences(const std::vector<model::TestPtr>& imported,
                                                       const std::vector<model::TestPtr>& known,
                                                       const ReloadTemplates& reloadTemplates);
};

}  // namespace quarnel::agent_bridge
