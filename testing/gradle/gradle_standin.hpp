// A throw-away Android project with the stand-in Gradle wrapper, and a stand-in JDK folder.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace quarnel::testing {

// Creates `folder` with `gradlew` (the stand-in, not executable: the pipeline makes it so)
// and the stand-in's configuration.
void makeGradleProject(const std::filesystem::path& folder, const nlohmann::json& configuration);

// Creates a JDK folder whose bin/java is the stand-in.
void makeStandInJDK(const std::filesystem::path& folder);

}  // namespace quarnel::testing
