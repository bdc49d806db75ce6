// What the stand-in backend program serves beyond the user and identity pools the loopback
// backend answers itself. Each area's routes live in a file of their own with one installer;
// installStandinRoutes calls them all, in the order of the list in standin_routes.cpp.
#pragma once

#include <filesystem>
#include <string>

#include "testing/backend/loopback_backend.hpp"

namespace quarnel::testing {

struct StandinContext {
  std::string origin;                // "http://127.0.0.1:<port>"
  std::filesystem::path dataFolder;  // the program's own data; an area keeps its files below it
};

// The three environments' bootstrap documents (pointing every address at this program), the
// runtime configuration, and the sign-up token.
void installBootstrapRoutes(LoopbackBackend& backend, const StandinContext& context);
// The AI service: refused with a 503 and a message, since no model answers here.
void installInferenceRefusals(LoopbackBackend& backend, const StandinContext& context);

// Cloud sync: the sync API below "/api" and its presigned object store, whose objects are kept
// below the data folder's "sync" folder.
void installSyncRoutes(LoopbackBackend& backend, const StandinContext& context);

// Product analytics: "POST /track" takes the ingestion format's batches and appends each event,
// one JSON object a line, to "analytics/events.jsonl" below the data folder.
void installAnalyticsRoutes(LoopbackBackend& backend, const StandinContext& context);

void installStandinRoutes(LoopbackBackend& backend, const StandinContext& context);

// The runtime configuration read from `file` at every request instead of the built-in document,
// so that a person or a check can declare an outage (or end it) while the program runs by
// replacing the file; an unreadable file answers 500, as a failing server would.
void installRuntimeConfigFile(LoopbackBackend& backend, const std::filesystem::path& file);

}  // namespace quarnel::testing
