// The agent build that ships with the application: where it lies (a folder, or the packed
// archive unpacked once per archive into the base data root), its host app, the test-run file
// for a platform rewritten with the agent's port, and the port derived from a target's udid.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.hpp"
#include "base/clock.hpp"

namespace quarnel::platform {
class ProcessRunner;
}  // namespace quarnel::platform

namespace quarnel::agent_device {

// The one-byte mask every byte of the packed archive is combined with; the packing step of
// the agent's build uses the same value.
inline constexpr std::uint8_t kAgentArchiveMask = 0x5A;

// 8200 + (djb2 of the UTF-8 bytes, 64-bit wrap-around) mod 300.
std::uint16_t agentPortForTarget(std::string_view udid);

// "/usr/bin/tar", or $QUARNEL_TAR_PATH when set and not empty.
std::string tarPath();

// The agent build folder in `resourceDirectory` ("QuarnelAgentBuild"), else the unpacked
// "QuarnelAgent.dat"; nothing without a resource folder or either form.
std::optional<std::string> locateAgentBuild(const std::optional<std::filesystem::path>& resourceDirectory);

// Unpacks the masked gzip tar archive into "Quarnel/AgentBuild" of the application-support
// folder, unless the stamp beside it matches the archive's modification time within 1 second.
std::optional<std::string> unpackAgentProducts(const std::filesystem::path& packedFile);

std::optional<std::string> locateAgentHostApp(const std::string& buildFolder, bool isDevice);

// `xcrun simctl install` of the host app, up to three attempts 2 seconds apart.
bool installHostAppOnSimulator(const platform::ProcessRunner& runner, const std::string& buildFolder,
                               const std::string& udid, base::Clock& clock, const base::CancellationToken& token);

std::optional<std::string> findXCTestRun(const std::string& buildFolder, bool isDevice);

// Writes "QuarnelAgent_port<port>.xctestrun" beside the file with the port in every test
// target's environment and the test time limits off; its path, or nothing.
std::optional<std::string> injectPortIntoXCTestRun(const std::string& xctestrunPath, std::uint16_t port);

}  // namespace quarnel::agent_device
