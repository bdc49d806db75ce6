#include "testing/gradle/gradle_standin.hpp"

#include <fstream>

namespace quarnel::testing {
namespace fs = std::filesystem;

void makeGradleProject(const fs::path& folder, const nlohmann::json& configuration) {
  fs::create_directories(folder);
  fs::copy_file(QUARNEL_GRADLEW_STANDIN, folder / "gradlew", fs::copy_options::overwrite_existing);
  // Replaces the copied mode, execute bits included, with 0640.
  fs::permissions(folder / "gradlew", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::ofstream(folder / "gradle-standin.json") << configuration.dump(2);
}

void makeStandInJDK(const fs::path& folder, int version, bool withCompiler) {
  fs::create_directories(folder / "bin");
  fs::copy_file(QUARNEL_JAVA_STANDIN, folder / "bin" / "java", fs::copy_options::overwrite_existing);
  if (withCompiler)
    fs::copy_file(QUARNEL_JAVA_STANDIN, folder / "bin" / "javac", fs::copy_options::overwrite_existing);
  // Version 17 gives JAVA_VERSION="17.0.2".
  std::ofstream(folder / "release") << "IMPLEMENTOR=\"Stand-in\"\nJAVA_VERSION=\"" << version << ".0.2\"\n";
}

}  // namespace quarnel::testing
