// The one-time copy of an earlier sandboxed build's data (its projects, agent imports and
// user-defined interactions, kept in that build's documents folder) into the current data
// roots. It copies and never moves or deletes; items whose destination exists are left, so a
// pass cut short by the process ending repeats harmlessly at the next launch.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/user_defaults.hpp"

namespace quarnel::shell {

struct LegacyMigrationResult {
  bool didMigrate = false;  // this call went over an existing legacy folder
  int migratedProjectCount = 0;
  std::vector<std::string> errors;  // in the order met
};

inline constexpr std::string_view kDataMigrationCompletedKey = "app.quarnel.dataMigrationCompleted";

// Once per user account: done once a pass has gone over the legacy folder (whatever failed in
// it) or none was found. Never throws. Destinations follow the selected environment and the
// active user at the moment each item is copied.
LegacyMigrationResult migrateLegacyDataIfNeeded(base::UserDefaults& defaults);

}  // namespace quarnel::shell
