// The on-device engine: a local Ollama runtime reached over plain HTTP on the loopback
// address ("api/tags", a streamed "api/pull", one non-streaming "api/chat"), and the runtime's
// own installation and start. The runtime is a folder with its `ollama` executable, fetched
// from a download address whose SHA-256 is pinned in the settings, unpacked into a staging
// folder that refuses absolute and ".." entries, and moved into place; it is started detached
// with `serve` so that it outlives the application, as the desktop runtime does.
//
// Stateless apart from its settings: every operation is its own request, and any number of
// threads may call it at once. Every call blocks its caller.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/inference/local_engines.hpp"
#include "base/clock.hpp"

namespace quarnel::environment {
class HttpTransport;
struct HttpResponse;
}  // namespace quarnel::environment

namespace quarnel::inference {

// Where the runtime is and where it comes from. Every value can be replaced, so tests (and
// parallel test runs) never meet each other or a real runtime.
struct OllamaRuntimeSettings {
  std::string base = "http://127.0.0.1:11434/";
  // The runtime's Linux archive for this machine's processor.
  std::string downloadURL = downloadURLFor(thisMachinesProcessor());
  // Lowercase hexadecimal. Empty: nothing is installed, since the download cannot be checked.
  std::string downloadSha256;
  std::filesystem::path systemInstallFolder = "/opt";
  std::filesystem::path userInstallFolder;  // empty: ".local/opt" below the home folder
  std::string bundleName = "Ollama.app";
  std::string executableInBundle = "bin/ollama";
  std::string archiveTool = "/usr/bin/tar";

  // The published archive for a processor as the kernel names it: arm64 for "aarch64", amd64
  // for any other (the runtime is published for those two; the capability refuses the rest).
  static std::string downloadURLFor(std::string_view processor);
  static std::string thisMachinesProcessor();

  // The defaults with the environment's overrides: QUARNEL_OLLAMA_BASE_URL,
  // QUARNEL_OLLAMA_DOWNLOAD_URL, QUARNEL_OLLAMA_DOWNLOAD_SHA256, QUARNEL_OLLAMA_INSTALL_DIR,
  // QUARNEL_OLLAMA_USER_INSTALL_DIR and QUARNEL_OLLAMA_ARCHIVE_TOOL (each when not empty).
  static OllamaRuntimeSettings fromEnvironment();
};

class OllamaInferenceEngine final : public LocalInferenceEngine {
 public:
  // Called on the pulling thread with each fraction from 0 to 1, in order.
  using Progress = std::function<void(double fraction)>;

  OllamaInferenceEngine(std::shared_ptr<environment::HttpTransport> transport, std::shared_ptr<base::Clock> clock,
                        OllamaRuntimeSettings settings = {});

  const OllamaRuntimeSettings& settings() const { return settings_; }

  // "api/tags" answers 200 within 2 seconds.
  bool isAvailable(const base::CancellationToken& token = {}) override;
  // The installed model names; empty on any failure.
  std::set<std::string> listModels(const base::CancellationToken& token = {});

  // The bundle in the system folder, else in the per-user one.
  std::optional<std::filesystem::path> installedAppURL() const;
  bool isInstalled() const { return installedAppURL().has_value(); }
  // Throws LocalEngineError::installFailed, the transport's UrlError or a file-system error.
  void installRuntime(const base::CancellationToken& token = {});
  // Starts the installed runtime detached. Throws LocalEngineError::installFailed.
  void launchRuntime();
  // Polls "api/tags" once a second until it answers or `timeout` has passed. Never throws.
  bool waitUntilReady(base::Clock::Duration timeout, const base::CancellationToken& token = {});

  // Streams the runtime's download of `model`; returns when the stream ends. Throws
  // LocalEngineError::installFailed (a refused pull, an "error" line) or the transport's
  // UrlError (including 60 seconds of silence).
  void pullModel(const std::string& model, const Progress& progress = {}, const base::CancellationToken& token = {});

  // One generation. Throws LocalEngineError::generationFailed or invalidOutput, or the
  // transport's UrlError (including its 180-second time-out).
  LocalRunResult chat(const LocalRunInput& input, const base::CancellationToken& token = {});
  LocalRunResult run(const LocalRunInput& input, const base::CancellationToken& token = {}) override {
    return chat(input, token);
  }

  // The answer of "api/chat" as a run result, or the engine's error.
  static LocalRunResult parseChatResponse(const environment::HttpResponse& response);
  // The request body of "api/chat", compact JSON.
  static std::string chatBody(const LocalRunInput& input);

  // Runs a tool of the installation directly, its standard streams this process's own; a
  // non-zero exit throws installFailed with "<path> exited <status>", a launch failure the
  // system's error (std::system_error with its errno) as it is.
  void runTool(const std::string& executable, const std::vector<std::string>& arguments);

 private:
  std::string url(const std::string& path) const;
  std::filesystem::path userInstallFolder() const;
  // The archive tool's table of contents, read before anything is unpacked.
  std::string archiveListing(const std::filesystem::path& archive);
  void unpackInto(const std::filesystem::path& archive, const std::filesystem::path& staging);

  std::shared_ptr<environment::HttpTransport> transport_;
  std::shared_ptr<base::Clock> clock_;
  OllamaRuntimeSettings settings_;
};

}  // namespace quarnel::inference
