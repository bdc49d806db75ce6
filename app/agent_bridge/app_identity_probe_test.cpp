#include "app/agent_bridge/app_identity_probe.hpp"

#include <gtest/gtest.h>

#include "app/platform/process_runner.hpp"

namespace quarnel::agent_bridge {
namespace {

TEST(PackageDump, TakesTheFirstVersionNameAndTheFirstWordOfTheVersionCode) {
  struct Case {
    const char* name;
    const char* dump;
    std::optional<std::string> version, build;
  };
  for (const auto& c : std::vector<Case>{
           {"both", "Packages:\n  Package [com.shop]\n    versionCode=42 minSdk=24 targetSdk=34\n    versionName=1.4.2\n",
            "1.4.2", "42"},
           {"no version name", "    versionCode=7 minSdk=24\n", std::nullopt, "7"},
           {"first occurrence wins", "\tversionName=2.0\n\tversionName=1.0\n versionCode=3\n versionCode=4\n", "2.0", "3"},
           {"nothing", "Unable to find package: com.shop\n", std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    auto identity = parsePackageDump("com.shop", c.dump);
    EXPECT_EQ(identity.bundleId, "com.shop");
    EXPECT_EQ(identity.version, c.version);
    EXPECT_EQ(identity.build, c.build);
  }
}

TEST(AppIdentity, AnEmptyIdentifierGivesNothingAndAMissingAdbTheIdAlone) {
  platform::ProcessRunner runner;
  EXPECT_FALSE(AppUnderTestProbe::appUnderTestIdentity(runner, core::TargetPlatform::android, std::string()));
  EXPECT_FALSE(AppUnderTestProbe::appUnderTestIdentity(runner, core::TargetPlatform::iOS, std::nullopt));
  auto alone = AppUnderTestProbe::appVersionOnAndroid(runner, "com.shop", std::nullopt);
  EXPECT_EQ(alone, (core::AgentRunResult::AppIdentity{"com.shop", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace quarnel::agent_bridge
