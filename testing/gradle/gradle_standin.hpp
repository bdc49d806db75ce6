// A throw-away Android project with the stand-in Gradle wrapper, and a stand-in JDK folder.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace quarnel::testing {

// Creates `folder` with `gradlew` (the stand-in, not executable: the pipeline makes it so)
// and the stand-in's configuration.
void makeGradleProject(const std::filesystem::path& folder, const nlohmann::json& configuration);

// Creates a JDK folder whose bin/java is the stand-in, with a bin/javac and a "release" file
// naming `version` as a JDK's does; `withCompiler` false makes a runtime without the compiler.
void makeStandInJDK(const std::filesystem::path& folder, int version = 17, bool withCompiler = true);

}  // namespace quarnel::testing
