#include "app/instances/instance_roots.hpp"

#include "base/data_roots.hpp"

namespace quarnel::instances {

std::filesystem::path applicationSupportRoot() { return base::userApplicationSupportDirectory() / "Quarnel"; }

}  // namespace quarnel::instances
