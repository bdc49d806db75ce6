#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "testing/backend/standin_routes.hpp"

namespace quarnel::testing {
using nlohmann::json;

void installAnalyticsRoutes(LoopbackBackend& backend, const StandinContext& context) {
  // The ingestion format: a JSON array of {"event", "properties"} objects. Each event received
  // becomes one line of the log, so a person or a check reads what the program reported.
  auto log = context.dataFolder / "analytics" / "events.jsonl";
  auto writing = std::make_shared<std::mutex>();
  backend.addRoute("POST /track", [log, writing](const BackendRequest& request) {
    auto batch = json::parse(request.body, nullptr, false);
    if (!batch.is_array())
      return BackendResponse{400, json{{"error", "the body is not a JSON array of events"}}.dump(), "application/json", {}, {}};
    for (const auto& event : batch)
      if (!event.is_object() || !event.contains("event") || !event["event"].is_string())
        return BackendResponse{400, json{{"error", "an event without a name"}}.dump(), "application/json", {}, {}};
    std::lock_guard lock(*writing);
    std::error_code ignored;
    std::filesystem::create_directories(log.parent_path(), ignored);
    std::ofstream out(log, std::ios::app | std::ios::binary);
    for (const auto& event : batch) out << event.dump() << "\n";
    out.flush();
    if (!out) return BackendResponse{500, json{{"error", "the event log could not be written"}}.dump(), "application/json", {}, {}};
    return BackendResponse{200, "1", "text/plain", {}, {}};
  });
}

}  // namespace quarnel::testing
