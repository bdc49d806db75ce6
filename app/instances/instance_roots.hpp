// The folders this layer works in. Claims, presence, the bus and the refresh lock live in the
// base root, which every environment and every user shares.
#pragma once

#include <filesystem>

namespace quarnel::instances {

// The product folder in the user's application-support folder ("Quarnel"). It is computed the
// same way as the environment's base root, and is the one place to defer to it.
std::filesystem::path applicationSupportRoot();

}  // namespace quarnel::instances
