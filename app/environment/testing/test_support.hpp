// Shared set-up of the environment tests: a temporary home, a clean configuration pointed at
// a loopback backend, and a session-only secret store.
#pragma once

#include <memory>
#include <string>

#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "base/log.hpp"
#include "base/secret_store.hpp"
#include "base/user_defaults.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/backend/loopback_backend.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::environment::test {

// Every diagnostic line, so tests can check what was logged (and that no secret was).
using CapturingSink = testing::CapturingLogSink;

inline void selectEnvironment(const std::string& raw) {
  base::UserDefaults::standard().setString(kEnvironmentSelectionKey, raw);
}

inline std::string bootstrapJson(const std::string& env, const std::string& origin,
                                 const std::string& generatedAt = "2026-01-01T00:00:00Z") {
  return R"({"schema":"quarnel-bootstrap/v1","env":")" + env +
         R"(","aws":{"region":"us-east-1","userPoolId":"us-east-1_Loopback","userPoolClientId":"loopback-client",)"
         R"("webUserPoolClientId":"web-client","identityPoolId":"us-east-1:00000000-0000-0000-0000-000000000001"},)"
         R"("endpoints":{"httpApiBaseUrl":")" + origin + R"(/api","inferenceFunctionUrl":")" + origin +
         R"(/function","segmentationFunctionUrl":")" + origin + R"(/function","runtimeConfigUrl":")" + origin +
         R"(/runtime-config.json"},"meta":{"generatedAt":")" + generatedAt + R"("}})";
}

struct BackendFixture {
  testing::TemporaryHome home;
  testing::LoopbackBackend backend;
  std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
  std::shared_ptr<base::LogSink> previousSink;
  // What the services under test are handed: a session-only secret store and the stand-in
  // backend's endpoints.
  std::shared_ptr<base::SecretStore> secrets = base::makeSessionOnlyStore();
  QuarnelKeychain keychain{secrets};
  ServiceEndpoints endpoints;

  BackendFixture() {
    previousSink = base::setLogSink(sink);
    QuarnelConfig::resetToPlaceholders();
    endpoints.cognitoUserPoolEndpoint = backend.origin() + "/";
    endpoints.cognitoIdentityEndpoint = backend.origin() + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = backend.origin();
    setCurrentUserId(std::nullopt);
  }
  ~BackendFixture() {
    base::setLogSink(previousSink);
    QuarnelConfig::resetToPlaceholders();
    setCurrentUserId(std::nullopt);
  }
  void configure() {
    auto config = BootstrapConfigClient::decodeAndValidate(bootstrapJson("prod", backend.origin()), QuarnelEnvironment::prod);
    QuarnelConfig::configure(*config);
  }
};

}  // namespace quarnel::environment::test
