/*
 * Checks both device choices on plain values, with no device tools involved: a table for the order
 * of preference among AVDs, and a short list for the simulator lookup.
 */
#include "app/exploration/authoring_device.hpp"

#include <gtest/gtest.h>

namespace quarnel::exploration {
namespace {

TEST(AuthoringAVD, TheProjectsOwnThenARunningOneThenTheFirstListed) {
  struct Case {
    const char* name;
    std::optional<std::string> projectAVD;
    std::set<std::string> running;
    std::vector<std::string> listed;
    std::optional<std::string> chosen;
  };
  // Names are picked so that a wrong rule shows: "Tablet" is written before "Phone" but the sorted
  // set yields "Phone", while "Second" wins over "First" because the listed order is kept.
  const std::vector<Case> cases = {
      {"the project's, trimmed, over a running one", " Pixel_8 \n", {"Other"}, {"Other", "Pixel_8"}, "Pixel_8"},
      {"the project's even when the SDK does not list it", "Gone", {}, {"Pixel_8"}, "Gone"},
      {"a blank project AVD counts as none", " \t", {"Running"}, {"Listed"}, "Running"},
      {"of several running, the first by name", std::nullopt, {"Tablet", "Phone"}, {"Tablet", "Phone"}, "Phone"},
      {"nothing running: the first listed", std::nullopt, {}, {"Second", "First"}, "Second"},
      {"nothing at all", std::nullopt, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    projects::ProjectSettings settings;
    settings.avdName = c.projectAVD;
    EXPECT_EQ(chooseAuthoringAVD(settings, c.running, c.listed), c.chosen);
  }
}

TEST(BoundSimulator, IsTakenFromTheListOrNotAtAll) {
  platform::SimulatorDevice phone;
  phone.udid = "A-1";
  phone.name = "iPhone 16";
  platform::SimulatorDevice pad;
  pad.udid = "B-2";
  pad.name = "iPad";
  // The match is the second entry, so returning the first simulator would fail.
  auto found = locateBoundSimulator("B-2", {phone, pad});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "iPad");
  EXPECT_FALSE(locateBoundSimulator("C-3", {phone, pad}));
  // An empty list finds nothing, even for an id that matched a device above.
  EXPECT_FALSE(locateBoundSimulator("A-1", {}));
}

}  // namespace
}  // namespace quarnel::exploration
