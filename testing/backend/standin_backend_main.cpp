// quarnel-standin-backend: the loopback backend as a program a person signs in to. It serves
// the user pool (sign-up, confirmation, resend, sign-in, refresh, forgotten password), the
// identity pool, the bootstrap and runtime configuration documents, and refuses the AI
// service with a 503; given an inference script (testing/inference_backend/inference_backend.hpp
// says what one holds), the AI service answers from it instead, screenshot uploads included.
// Codes that a real pool would e-mail are printed on standard output. Accounts persist in the
// data folder between runs. Given a runtime configuration file, the runtime configuration is
// that file as it stands at each request (replace it to declare or end an outage).
//
//   quarnel-standin-backend --data DIR [--port N] [--account EMAIL PASSWORD] [--inference-script FILE]
//                           [--runtime-config FILE] [--ai-log FILE] [--local-models FILE]
//
// With --local-models, "GET /api/inference/local-models" answers that manifest for its own pack.
// With --ai-log, each AI request is appended to FILE as it arrives: milliseconds since the
// epoch and the prompt type.
//
// Once it listens it prints one line "listening <origin>", then the environment that points
// the application at it. It stops on SIGINT or SIGTERM.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/backend/loopback_backend.hpp"
#include "testing/backend/standin_routes.hpp"
#include "testing/inference_backend/inference_backend.hpp"

namespace {

int usage(const std::string& problem) {
  std::cerr << "quarnel-standin-backend: " << problem << "\n"
            << "usage: quarnel-standin-backend --data DIR [--port N] [--account EMAIL PASSWORD] [--inference-script FILE]"
               " [--runtime-config FILE] [--ai-log FILE] [--local-models FILE]\n";
  return 2;
}

std::string sixDigits() {
  static std::random_device device;
  std::uniform_int_distribution<int> digits(0, 999999);
  char text[8];
  std::snprintf(text, sizeof text, "%06d", digits(device));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data;
  std::uint16_t port = 0;
  std::optional<std::pair<std::string, std::string>> account;
  std::filesystem::path inferenceScript, runtimeConfig, aiLog, localModels;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (argument == "--port" && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      long value = std::strtol(argv[++i], &end, 10);
      if (errno != 0 || *end != '\0' || value < 1 || value > 65535) return usage("--port takes a number from 1 to 65535");
      port = static_cast<std::uint16_t>(value);
    } else if (argument == "--account" && i + 2 < argc) {
      account = {argv[i + 1], argv[i + 2]};
      i += 2;
    } else if (argument == "--inference-script" && i + 1 < argc) {
      inferenceScript = argv[++i];
    } else if (argument == "--runtime-config" && i + 1 < argc) {
      runtimeConfig = argv[++i];
    } else if (argument == "--ai-log" && i + 1 < argc) {
      aiLog = argv[++i];
    } else if (argument == "--local-models" && i + 1 < argc) {
      localModels = argv[++i];
    } else {
      return usage("unknown or incomplete argument \"" + argument + "\"");
    }
  }
  if (data.empty()) return usage("--data DIR is required: the accounts are kept there");
  if (!runtimeConfig.empty() && !std::filesystem::is_regular_file(runtimeConfig))
    return usage("the runtime configuration file " + runtimeConfig.string() + " does not exist");

  // Block the stop signals before the server's threads start, so only sigwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  quarnel::testing::LoopbackBackend::Options options;
  options.port = port;
  options.dataFolder = data;
  options.issueCode = [](const std::string& email, const std::string& purpose) {
    auto code = sixDigits();
    std::cout << (purpose == "reset" ? "password reset code for " : "confirmation code for ") << email << ": " << code
              << std::endl;
    return code;
  };
  std::optional<quarnel::testing::LoopbackBackend> backend;
  try {
    backend.emplace(options);
  } catch (const std::exception& error) {
    std::cerr << "quarnel-standin-backend: " << error.what() << "\n";
    return 1;
  }
  const std::string origin = backend->origin();
  quarnel::testing::installStandinRoutes(*backend, {origin, data});
  if (!runtimeConfig.empty()) {
    quarnel::testing::installRuntimeConfigFile(*backend, std::filesystem::absolute(runtimeConfig));
    std::cout << "runtime configuration: read from " << runtimeConfig.string() << " at each request" << std::endl;
  }
  if (!localModels.empty()) {
    // The on-device model list of the manifest's own pack.
    std::ifstream in(localModels);
    std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = nlohmann::json::parse(manifest, nullptr, false);
    if (!in || parsed.is_discarded() || !parsed.is_object() || !parsed.contains("pack") || !parsed["pack"].is_string())
      return usage("the local-models file " + localModels.string() + " is no manifest with a \"pack\"");
    backend->setLocalModelsManifest(parsed["pack"].get<std::string>(), manifest);
    std::cout << "local models: the manifest of " << localModels.string() << std::endl;
  }
  std::optional<quarnel::testing::InferenceBackend> inference;
  if (!inferenceScript.empty()) {
    try {
      inference.emplace(*backend);
      inference->scriptFromFile(inferenceScript);
    } catch (const std::exception& error) {
      std::cerr << "quarnel-standin-backend: " << error.what() << "\n";
      return 2;
    }
    if (!aiLog.empty()) inference->logPromptsTo(std::filesystem::absolute(aiLog));
    std::cout << "AI service: answering from " << inferenceScript.string() << std::endl;
  }
  if (account) {
    // Made once: a later run keeps the account (and its data on the client) as it is.
    if (!backend->hasUser(account->first)) backend->addUser(account->first, account->second, true);
    std::cout << "demo account: " << account->first << " / " << account->second << std::endl;
  }
  std::cout << "listening " << origin << "\n"
            << "QUARNEL_USER_POOL_ENDPOINT=" << origin << "/\n"
            << "QUARNEL_IDENTITY_POOL_ENDPOINT=" << origin << "/\n"
            << "QUARNEL_BOOTSTRAP_ORIGIN=" << origin << std::endl;

  int signal = 0;
  sigwait(&stop, &signal);
  // The server stops before the script's answers go, so no request reaches them gone.
  backend.reset();
  return 0;
}
