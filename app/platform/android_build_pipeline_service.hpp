// Turns an Android app project into an installed app on a running emulator: checks the SDK
// tools, finds the Gradle wrapper and a JDK, makes sure an emulator runs (starting the first
// AVD when none does), builds the debug APK while keeping a filtered, bounded build log, and
// installs it with adb. One run at a time; `cancel` may come from any thread and is honoured
// at the pipeline's checkpoints.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/observable.hpp"
#include "base/observable_publisher.hpp"

namespace quarnel::platform {

class EmulatorLifecycleManager;
class ProcessRunner;

class AndroidBuildError : public Error {
 public:
  enum class Kind {
    projectNotFound, gradleNotFound, sdkNotConfigured, emulatorStartFailed, buildFailed, installFailed,
    jdkNotFound, noEmulatorAvailable, apkNotFound, cancelled
  };
  AndroidBuildError(Kind kind, std::string text = {});
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::string errorDescription() const { return what(); }
  bool operator==(const AndroidBuildError& other) const { return kind_ == other.kind_ && text_ == other.text_; }

 private:
  Kind kind_;
  std::string text_;
};

struct AndroidBuildState {
  enum class Kind { idle, checkingEmulator, startingEmulator, buildingApp, installingApp, readyToRun, failed };
  Kind kind = Kind::idle;
  std::optional<AndroidBuildError> error;  // with `failed`
  std::string progressText() const;
  bool operator==(const AndroidBuildState&) const = default;
};

struct AndroidBuildResult {
  std::string apkPath;
  std::string applicationId;
  bool operator==(const AndroidBuildResult&) const = default;
};

/// Where a JDK for Gradle is looked for after $JAVA_HOME, in order.
struct JdkPlaces {
  /// Android Studio's bundled runtime (jbr, then the older jre, each where the tarball and the
  /// snap put Studio), the system's default JDK, then the JDK 17 places, then the JDK 11 places
  /// (Debian's packages, then the vendors' own), all below `root`.
  static JdkPlaces onLinux(const std::filesystem::path& root = "/");
  std::vector<std::filesystem::path> folders;
};

class AndroidBuildPipelineService {
 public:
  // The published values live on `mainExecutor`, where the window reads them: the run (on a
  // worker) posts every change there, and the build log's handlers run there.
  AndroidBuildPipelineService(const ProcessRunner& runner, EmulatorLifecycleManager& emulators, JdkPlaces jdkPlaces,
                              base::Executor& mainExecutor);

  base::Observable<AndroidBuildState> state;
  base::Observable<std::string> progressMessage;
  base::Observable<std::optional<AndroidBuildResult>> lastResult;
  base::Observable<std::vector<std::string>> buildOutput;

  // Throws AndroidBuildError.
  AndroidBuildResult runPipeline(const std::string& projectPath, const std::string& applicationId);
  void cancel() { isCancelled_ = true; }

  // $JAVA_HOME when something exists there; else the first of the places' folders that
  // exists. What is inside is not looked at.
  std::optional<std::string> findJDK() const;
  std::map<std::string, std::string> buildEnvironment() const;
  static bool classifyGradleLine(const std::string& line);
  static std::string findAPK(const std::string& projectPath);  // throws apkNotFound

  void handleGradleOutput(const std::string& chunk);
  void handleGradleError(const std::string& chunk);
  void appendOutput(std::string line);

 private:
  [[noreturn]] void fail(const AndroidBuildError& error);
  void checkpoint();
  std::string runGradleBuild(const std::string& wrapperPath, const std::string& projectPath);
  void installAPK(const std::string& apkPath, const std::string& applicationId);

  const ProcessRunner& runner_;
  EmulatorLifecycleManager& emulators_;
  JdkPlaces jdkPlaces_;
  std::atomic<bool> isCancelled_{false};
  // The log as the run knows it; buildOutput is its copy on the main executor. The run and the
  // log's handlers take turns, but may meet while the application shuts down.
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  base::Executor& main_;
  base::ObservablePublisher published_{main_};
};

}  // namespace quarnel::platform
