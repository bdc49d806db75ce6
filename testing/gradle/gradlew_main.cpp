// Stand-in Gradle wrapper: copied into a test project as `gradlew`. `assembleDebug` checks the
// JDK (runs $JAVA_HOME/bin/java -version) and the SDK folder as Gradle does, prints a build in
// Gradle's output style and writes the debug APK; "gradle-standin.json" beside it can make
// the build fail or put the APK elsewhere, or hold it ("holdWhile": a path; the build writes
// "<path>.waiting" and goes on once the path is gone). Anything else fails loudly.
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

extern char** environ;

namespace {

json configuration() {
  std::ifstream in("gradle-standin.json");
  if (!in) return json::object();
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

int failBuild(const std::string& what, const std::string& detail) {
  std::cerr << "\nFAILURE: Build failed with an exception.\n\n* What went wrong:\n" << what << "\n" << detail << "\n";
  std::cout << "\nBUILD FAILED in 2s\n";
  return 1;
}

bool javaRuns(const std::string& javaHome) {
  auto java = javaHome + "/bin/java";
  std::vector<char*> argv{java.data(), const_cast<char*>("-version"), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, java.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args != std::vector<std::string>{"assembleDebug", "--no-daemon", "--stacktrace"}) {
    std::cerr << "stand-in gradlew: unsupported arguments\n";
    return 2;
  }
  const char* javaHome = std::getenv("JAVA_HOME");
  if (!javaHome || !javaRuns(javaHome)) {
    std::cerr << "ERROR: JAVA_HOME is set to an invalid directory: " << (javaHome ? javaHome : "") << "\n";
    return 1;
  }
  const char* sdk = std::getenv("ANDROID_HOME");
  std::error_code error;
  if (!sdk || !fs::is_directory(sdk, error))
    return failBuild("Could not determine the dependencies of task ':app:compileDebugJavaWithJavac'.",
                     "> SDK location not found. Define a valid SDK location with an ANDROID_HOME environment variable.");

  auto config = configuration();
  std::cout << "Starting a Gradle Daemon (subsequent builds will be faster)\n"
               "Download https://services.gradle.org/distributions/gradle-8.7-bin.zip\n"
               "Download https://repo.maven.apache.org/maven2/com/android/tools/build/gradle/8.4.0/gradle-8.4.0.pom..........10%\n"
               "> Task :app:preBuild UP-TO-DATE\n"
               "> Task :app:compileDebugKotlin\n"
               "Configuration on demand is an incubating feature.\n";
  for (int i = 0; i < config.value("extraTaskLines", 0); ++i) std::cout << "> Task :app:generated" << i << "\n";
  std::cout.flush();
  if (auto hold = fs::path(config.value("holdWhile", std::string())); !hold.empty()) {
    std::ofstream(hold.string() + ".waiting").close();
    while (fs::exists(hold, error)) ::usleep(10'000);
  }
  if (config.value("fail", false)) {
    for (const auto& line : config.value("errorLines", json::array())) std::cout << line.get<std::string>() << "\n";
    std::cout.flush();
    if (config.value("silentFailure", false)) return 1;
    return failBuild("Execution failed for task ':app:compileDebugKotlin'.", "> Compilation error. See log for more details");
  }
  auto folder = fs::path(config.value("outputDir", std::string("app/build/outputs/apk/debug")));
  fs::create_directories(folder);
  std::ofstream(folder / config.value("apkName", std::string("app-debug.apk")))
      << json{{"package", config.value("applicationId", std::string("com.example.app"))}}.dump();
  std::cout << "> Task :app:assembleDebug\n\nBUILD SUCCESSFUL in 3s\n31 actionable tasks: 31 executed\n";
  return 0;
}
