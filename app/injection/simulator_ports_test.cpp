// A simulator's device agent and its idb companion each listen on a port derived from the
// simulator's UDID; the active target uses both at once, so they must never collide.
#include <gtest/gtest.h>

#include <string>

#include "app/agent_device/agent_build_products.hpp"
#include "app/platform/direct_stream/idb_frame_source.hpp"
#include "app/platform/direct_stream/testing/capture_test_support.hpp"
#include "base/clock.hpp"
#include "base/uuid.hpp"

namespace quarnel::injection {
namespace {

using platform::direct_stream::IdbFrameSource;
using platform::direct_stream::internal::SteppedExecutor;

// The companion's debug port must stay 2700 above the port the device agent of the same
// simulator listens on, whatever the UDID hashes to.
TEST(IdbFrameSourceTest, KeepsTheDebugPortAboveTheDeviceAgentsPort) {
  base::ManualClock clock;
  SteppedExecutor executor(clock);
  for (const auto& udid : {std::string(), std::string("abc"), std::string(40, 'f'),
                           std::string("8A1F3C2E-5B7D-4E9A-A0C1-3D2F6B8E9A71"), base::Uuid::random().string()}) {
    SCOPED_TRACE(udid);
    IdbFrameSource source(udid, 25, {.mainExecutor = executor, .bundleDirectory = std::nullopt});
    EXPECT_EQ(source.debugPort(), agent_device::agentPortForTarget(udid) + 2700);
  }
}

}  // namespace
}  // namespace quarnel::injection
