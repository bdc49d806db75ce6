// Brings a template's current steps and repeat settings into every instance of it in a list of
// tests: linked steps are refreshed in place, missing template steps inserted as linked copies,
// links to deleted template steps dropped; steps the tester changed or added stay. Changes the
// tests in memory only (storing them is the caller's job) and runs only while no test runs.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "app/model/test.hpp"
#include "app/templates/user_defined_template.hpp"
#include "base/uuid.hpp"

namespace quarnel::templates::UserDefinedTemplatePusher {

struct Result {
  std::int64_t instancesUpdated = 0;
  std::int64_t stepsReplaced = 0;
  std::set<base::Uuid> touchedTestIds;

  bool operator==(const Result&) const = default;
};

// With `apply` false nothing changes and the result is what the same call with `apply` true
// would return, so a dry run can show the tester the counts first. Never fails.
Result push(const UserDefinedTemplate& source, const std::vector<model::TestPtr>& tests, bool apply);

}  // namespace quarnel::templates::UserDefinedTemplatePusher
