#include "testing/backend/standin_routes.hpp"

#include <nlohmann/json.hpp>

namespace quarnel::testing {
using nlohmann::json;

void installBootstrapRoutes(LoopbackBackend& backend, const StandinContext& context) {
  for (const char* environment : {"prod", "dev", "qa"}) {
    json document{{"schema", "quarnel-bootstrap/v1"},
                  {"env", environment},
                  {"aws",
                   {{"region", "us-east-1"},
                    {"userPoolId", backend.userPoolId()},
                    {"userPoolClientId", backend.clientId()},
                    {"webUserPoolClientId", "standin-web-client"},
                    {"identityPoolId", backend.identityPoolId()}}},
                  {"endpoints",
                   {{"httpApiBaseUrl", context.origin + "/api"},
                    {"inferenceFunctionUrl", context.origin + backend.functionPath()},
                    {"segmentationFunctionUrl", context.origin + backend.functionPath()},
                    {"runtimeConfigUrl", context.origin + "/runtime-config.json"}}},
                  {"meta", {{"generatedAt", "standin"}}}};
    backend.setBootstrapDocument(environment, {200, document.dump(), "application/json", {}, {}});
  }
  json runtime{{"schemaVersion", 1},
               {"lastUpdated", "standin"},
               {"updatedBy", "quarnel-standin-backend"},
               {"overrides", json::object()}};
  backend.setRuntimeConfig({200, runtime.dump(), "application/json", {}, {}});
}

void installInferenceRefusals(LoopbackBackend& backend, const StandinContext&) {
  const std::string message =
      "The AI service is not available from the stand-in backend: no model answers here. Steps that need the AI "
      "service cannot run against it.";
  auto refuse = [message](const BackendRequest&) {
    return BackendResponse{503, json{{"message", message}}.dump(), "application/json", {}, {}};
  };
  backend.setFunctionHandler(refuse);
  // A step's screenshot goes up before its question: refused there too, the engine says the
  // service is unavailable instead of reading the website's answer as a malformed upload slot.
  backend.addRoute("POST /api/inference/upload-intent", refuse);
}

void installSyncRoutes(LoopbackBackend& backend, const StandinContext& context) {
  // The program's HTTP API lives below "/api" (see the bootstrap document), so the sync routes do too.
  backend.enableSync(context.dataFolder / "sync", "/api");
}

void installStandinRoutes(LoopbackBackend& backend, const StandinContext& context) {
  // Each area appends its installer here.
  installBootstrapRoutes(backend, context);
  installInferenceRefusals(backend, context);
  installSyncRoutes(backend, context);
  installAnalyticsRoutes(backend, context);
}

}  // namespace quarnel::testing
