#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "testing/backend/standin_routes.hpp"

namespace quarnel::testing {

void installRuntimeConfigFile(LoopbackBackend& backend, const std::filesystem::path& file) {
  // The built-in document is a fixed answer, which would win over a route.
  backend.clearResponse("GET /runtime-config.json");
  backend.addRoute("GET /runtime-config.json", [file](const BackendRequest&) {
    // Read at every request, so that a document replaced meanwhile (an outage declared or
    // ended) is what the next fetch gets; served as the bytes stand, as the maker's server does.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || in.bad())
      return BackendResponse{500, nlohmann::json{{"message", "cannot read the runtime configuration " + file.string()}}.dump(),
                             "application/json", {}, {}};
    return BackendResponse{200, bytes.str(), "application/json", {}, {}};
  });
}

}  // namespace quarnel::testing
