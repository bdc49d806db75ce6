#include "app/agent_device/agent_build_products.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <charconv>
#include <chrono>
#include <fstream>

#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcode_tools/xcode_tools.hpp"
#include <nlohmann/json.hpp>

namespace quarnel::agent_device {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;
namespace fs = std::filesystem;

// Full precision, so that a stamp 1.0 s off is not rounded to just under a second.
std::string exactSeconds(double seconds) {
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds).ptr;
  return std::string(buffer, end);
}

void writeProductFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The value under a key path of a property list file, as XML text of that node.
plist_t readPlist(const std::string& path) {
  auto bytes = base::readFile(path);
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
  return root;
}

std::string stringAt(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return "<none>";
  char* value = nullptr;
  plist_get_string_val(node, &value);
  std::string text(value);
  std::free(value);
  return text;
}

TEST(AgentPort, DerivesFromTheUdidWith64BitWrapAround) {
  EXPECT_EQ(agentPortForTarget(""), 8481);
  EXPECT_EQ(agentPortForTarget("abc"), 8263);
  std::uint16_t devicePort = agentPortForTarget("00008110-001A2B3C4D5E6F70ABCDEF0123456789AB");
  EXPECT_GE(devicePort, 8200);
  EXPECT_LT(devicePort, 8500);
  // The 64-bit sum, computed by hand for a long identifier, differs from a 32-bit one.
  std::uint64_t h = 5381;
  for (unsigned char c : std::string(40, 'f')) h = h * 33 + c;
  EXPECT_EQ(agentPortForTarget(std::string(40, 'f')), 8200 + h % 300);
}

TEST(FindXCTestRun, PrefersThePlatformAndFallsBackToTheFirst) {
  testing::TemporaryHome home;
  fs::path build = home.root() / "build";
  writeProductFile(build / "Agent_iphoneos17.0-arm64.xctestrun", "x");
  EXPECT_EQ(findXCTestRun(build.string(), false), build.string() + "/Agent_iphoneos17.0-arm64.xctestrun");
  writeProductFile(build / "Agent_iphonesimulator17.0-arm64.xctestrun", "x");
  EXPECT_EQ(findXCTestRun(build.string(), false), build.string() + "/Agent_iphonesimulator17.0-arm64.xctestrun");
  EXPECT_EQ(findXCTestRun(build.string(), true), build.string() + "/Agent_iphoneos17.0-arm64.xctestrun");
  EXPECT_FALSE(findXCTestRun((home.root() / "missing").string(), true));
  EXPECT_FALSE(findXCTestRun(home.root().string(), true));
}

TEST(LocateAgentHostApp, LooksInThePlatformFolderThenInEveryFolder) {
  testing::TemporaryHome home;
  fs::path build = home.root() / "build";
  fs::create_directories(build / "Release-other" / "QuarnelAgentHost.app");
  EXPECT_EQ(locateAgentHostApp(build.string(), false), build.string() + "/Release-other/QuarnelAgentHost.app");
  fs::create_directories(build / "Debug-iphoneos" / "QuarnelAgentHost.app");
  EXPECT_EQ(locateAgentHostApp(build.string(), true), build.string() + "/Debug-iphoneos/QuarnelAgentHost.app");
  EXPECT_FALSE(locateAgentHostApp((home.root() / "none").string(), true));
}

constexpr const char* kConfigurationsLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>TestConfigurations</key><array><dict><key>TestTargets</key><array><dict>
<key>BlueprintName</key><string>QuarnelAgentUITests</string>
<key>EnvironmentVariables</key><dict><key>KEEP</key><string>1</string></dict>
</dict></array></dict></array>
<key>__xctestrun_metadata__</key><dict><key>FormatVersion</key><integer>2</integer></dict>
</dict></plist>)";

constexpr const char* kFlatLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>QuarnelAgentUITests</key><dict><key>EnvironmentVariables</key><dict><key>N</key><integer>3</integer></dict></dict>
<key>TestConfigurations</key><array><dict><key>TestTargets</key><array/></dict></array>
<key>__xctestrun_metadata__</key><dict><key>FormatVersion</key><integer>1</integer></dict>
</dict></plist>)";

TEST(InjectPort, RewritesEveryTestTargetOfTheConfigurationsLayout) {
  testing::TemporaryHome home;
  fs::path source = home.root() / "Agent.xctestrun";
  writeProductFile(source, kConfigurationsLayout);
  auto written = injectPortIntoXCTestRun(source.string(), 8263);
  ASSERT_EQ(written, home.root().string() + "/QuarnelAgent_port8263.xctestrun");
  plist_t root = readPlist(*written);
  plist_t target = plist_array_get_item(
      plist_dict_get_item(plist_array_get_item(plist_dict_get_item(root, "TestConfigurations"), 0), "TestTargets"), 0);
  plist_t environment = plist_dict_get_item(target, "EnvironmentVariables");
  EXPECT_EQ(stringAt(environment, "QUARNEL_AGENT_PORT"), "8263");
  EXPECT_EQ(stringAt(environment, "KEEP"), "1");
  uint8_t enabled = 1;
  plist_get_bool_val(plist_dict_get_item(target, "TestTimeoutsEnabled"), &enabled);
  EXPECT_EQ(enabled, 0);
  uint64_t allowance = 0;
  plist_get_uint_val(plist_dict_get_item(target, "MaximumTestExecutionTimeAllowance"), &allowance);
  EXPECT_EQ(allowance, 86400u);
  plist_free(root);
  EXPECT_NE(base::readFile(*written)->find("<?xml"), std::string::npos);
  // Another port gives a second file beside the first.
  EXPECT_TRUE(injectPortIntoXCTestRun(source.string(), 8300));
  EXPECT_TRUE(fs::exists(home.root() / "QuarnelAgent_port8263.xctestrun"));
}

TEST(InjectPort, FallsThroughToTheFlatLayoutAndReplacesANonStringEnvironment) {
  testing::TemporaryHome home;
  fs::path source = home.root() / "Agent.xctestrun";
  writeProductFile(source, kFlatLayout);
  auto written = injectPortIntoXCTestRun(source.string(), 8201);
  ASSERT_TRUE(written);
  plist_t root = readPlist(*written);
  plist_t environment = plist_dict_get_item(plist_dict_get_item(root, "QuarnelAgentUITests"), "EnvironmentVariables");
  EXPECT_EQ(plist_dict_get_size(environment), 1u);
  EXPECT_EQ(stringAt(environment, "QUARNEL_AGENT_PORT"), "8201");
  EXPECT_FALSE(plist_dict_get_item(plist_dict_get_item(root, "__xctestrun_metadata__"), "EnvironmentVariables"));
  plist_free(root);

  writeProductFile(source, R"(<plist version="1.0"><dict><key>__xctestrun_metadata__</key><dict/>
<key>TestConfigurations</key><array><dict/></array></dict></plist>)");
  EXPECT_FALSE(injectPortIntoXCTestRun(source.string(), 8201));
  writeProductFile(source, "not a property list");
  EXPECT_FALSE(injectPortIntoXCTestRun(source.string(), 8201));
  EXPECT_FALSE(injectPortIntoXCTestRun((home.root() / "missing.xctestrun").string(), 8201));
}

// Packs a folder as the shipped archive: gzip tar, every byte masked.
void packAgentArchive(const fs::path& content, const fs::path& archive) {
  fs::create_directories(archive.parent_path());
  fs::path plain = archive.string() + ".tgz";
  auto result = testRunner.runCommand("tar", {"-czf", plain.string(), "-C", content.string(), "."});
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  std::string bytes = *base::readFile(plain);
  for (auto& byte : bytes) byte = static_cast<char>(byte ^ kAgentArchiveMask);
  writeProductFile(archive, bytes);
  fs::remove(plain);
}

TEST(UnpackAgentProducts, UnpacksOncePerArchiveAndAgainWhenTheStampDiffers) {
  testing::TemporaryHome home;
  fs::path resources = home.root() / "Resources";
  writeProductFile(home.root() / "content" / "Agent_iphonesimulator.xctestrun", "x");
  packAgentArchive(home.root() / "content", resources / "QuarnelAgent.dat");

  auto folder = locateAgentBuild(resources);
  fs::path unpack = home.dataHome() / "Quarnel" / "AgentBuild";
  ASSERT_EQ(folder, unpack.string());
  EXPECT_TRUE(fs::exists(unpack / "Agent_iphonesimulator.xctestrun"));
  fs::path stamp = home.dataHome() / "Quarnel" / "AgentBuild.stamp";
  std::string stampText = *base::readFile(stamp);
  EXPECT_NE(stampText.find('.'), std::string::npos);
  double archiveTime = std::stod(stampText);

  // A marker file survives a reuse and disappears with a new unpack.
  writeProductFile(unpack / "marker", "m");
  writeProductFile(stamp, exactSeconds(archiveTime + 0.9));
  EXPECT_TRUE(unpackAgentProducts(resources / "QuarnelAgent.dat"));
  EXPECT_TRUE(fs::exists(unpack / "marker"));
  writeProductFile(stamp, exactSeconds(archiveTime + 1.0));
  EXPECT_TRUE(unpackAgentProducts(resources / "QuarnelAgent.dat"));
  EXPECT_FALSE(fs::exists(unpack / "marker"));
  writeProductFile(unpack / "marker", "m");
  writeProductFile(stamp, "soon");
  EXPECT_TRUE(unpackAgentProducts(resources / "QuarnelAgent.dat"));
  EXPECT_FALSE(fs::exists(unpack / "marker"));

  // The folder form wins over the archive.
  fs::create_directories(resources / "QuarnelAgentBuild");
  EXPECT_EQ(locateAgentBuild(resources), (resources / "QuarnelAgentBuild").string());
  EXPECT_FALSE(locateAgentBuild(std::nullopt));
}

TEST(UnpackAgentProducts, StampsTheArchiveTimeAsAPlainDecimalWithAFraction) {
  // Whole seconds ending in zeros are shorter in exponent form ("1.7e+09"); the stamp never
  // uses it, and a fraction of the file's time is written as it is.
  struct Case {
    std::int64_t seconds;
    int milliseconds;
    const char* stamp;
  };
  for (auto [seconds, milliseconds, want] : std::vector<Case>{{1700000000, 0, "1700000000.0"},
                                                              {1735689600, 0, "1735689600.0"},
                                                              {1700000000, 250, "1700000000.25"}}) {
    SCOPED_TRACE(want);
    testing::TemporaryHome home;
    fs::path resources = home.root() / "Resources";
    writeProductFile(home.root() / "content" / "Agent_iphonesimulator.xctestrun", "x");
    fs::path archive = resources / "QuarnelAgent.dat";
    packAgentArchive(home.root() / "content", archive);
    const std::chrono::sys_time<std::chrono::milliseconds> at{std::chrono::seconds(seconds) +
                                                              std::chrono::milliseconds(milliseconds)};
    fs::last_write_time(archive, std::chrono::file_clock::from_sys(at));
    ASSERT_TRUE(unpackAgentProducts(archive));
    EXPECT_EQ(base::readFile(home.dataHome() / "Quarnel" / "AgentBuild.stamp"), want);
  }
}

TEST(UnpackAgentProducts, AFailingTarLeavesNoStamp) {
  testing::TemporaryHome home;
  fs::path archive = home.root() / "QuarnelAgent.dat";
  writeProductFile(archive, "this is not a gzip archive at all");
  EXPECT_FALSE(unpackAgentProducts(archive));
  EXPECT_FALSE(fs::exists(home.dataHome() / "Quarnel" / "AgentBuild.stamp"));
}

TEST(InstallHostAppOnSimulator, RetriesThreeTimesTwoSecondsApart) {
  testing::TemporaryHome home;
  testing::XcodeToolsStandIn tools;
  base::ManualClock clock;
  base::CancellationToken token;
  fs::path build = home.root() / "build";
  EXPECT_FALSE(installHostAppOnSimulator(testRunner, build.string(), "SIM-1", clock, token));
  EXPECT_TRUE(tools.invocations().empty());  // no host app: nothing run

  fs::create_directories(build / "Debug-iphonesimulator" / "QuarnelAgentHost.app");
  tools.setScript({{"simctlInstall", {1, 1, 1}}});
  auto started = clock.now();
  EXPECT_FALSE(installHostAppOnSimulator(testRunner, build.string(), "SIM-1", clock, token));
  EXPECT_EQ(clock.now() - started, std::chrono::seconds(4));
  ASSERT_EQ(tools.invocations().size(), 3u);
  EXPECT_EQ(tools.invocations()[0],
            (std::vector<std::string>{"simctl", "install", "SIM-1",
                                      (build / "Debug-iphonesimulator" / "QuarnelAgentHost.app").string()}));

  tools.setScript({{"simctlInstall", {1, 0}}});
  EXPECT_TRUE(installHostAppOnSimulator(testRunner, build.string(), "SIM-1", clock, token));
}

}  // namespace
}  // namespace quarnel::agent_device
