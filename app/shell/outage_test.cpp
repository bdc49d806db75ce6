/*
 * Checks the title fallback and the coordinator's publishing, with time moved by hand and a
 * scripted configuration source. The coordinator test is one timeline: each step builds on the
 * outage and the publish count left by the step before, so steps can't be reordered.
 */
#include "app/shell/outage.hpp"

#include <gtest/gtest.h>

#include "testing/manual_executor.hpp"

namespace quarnel::shell {
namespace {

using environment::OutageInfo;

TEST(OutageTitleTest, BlankOrMissingTitlesShowTheDefault) {
  EXPECT_EQ(outageTitle({std::nullopt, "m"}), "Quarnel is temporarily unavailable");
  EXPECT_EQ(outageTitle({"   \n", "m"}), "Quarnel is temporarily unavailable");
  EXPECT_EQ(outageTitle({"\n Planned maintenance \t", "m"}), "Planned maintenance");
  // White space in the Unicode sense: no-break, ideographic, the line separator.
  EXPECT_EQ(outageTitle({"\u00A0\u3000\u2028", "m"}), "Quarnel is temporarily unavailable");
  EXPECT_EQ(outageTitle({"\u3000Planned maintenance\u00A0", "m"}), "Planned maintenance");
}

// `held` plays the cached payload and `fetched` what the next fetch brings, so a test can tell a
// re-read from a fetch.
class Config : public RuntimeConfigSource {
 public:
  std::optional<environment::RuntimeConfigPayload> held, fetched;
  int fetches = 0;
  std::optional<environment::RuntimeConfigPayload> currentPayload() override { return held; }
  void refresh(std::function<void()> done) override {
    // Calls `done` before returning, so the coordinator has already read the new payload when
    // applicationDidBecomeActive() returns.
    ++fetches;
    held = fetched;
    done();
  }
  static environment::RuntimeConfigPayload with(std::optional<OutageInfo> outage) {
    environment::RuntimeConfigPayload payload;
    payload.outage = std::move(outage);
    return payload;
  }
};

TEST(OutageCoordinatorTest, PublishesChangesOnlyAndClearsOnPollOrActivation) {
  testing::ManualExecutor main;
  auto config = std::make_shared<Config>();
  OutageCoordinator coordinator(main, config);
  int published = 0;
  auto subscription = coordinator.outage().subscribe([&](const auto&) { ++published; });

  coordinator.applicationDidBecomeActive();  // before start: nothing
  EXPECT_EQ(config->fetches, 0);
  config->held = Config::with(OutageInfo{std::nullopt, "Back soon"});
  coordinator.start();
  coordinator.start();
  main.runDue();
  ASSERT_TRUE(coordinator.outage().value());
  EXPECT_EQ(published, 1);
  main.advance(OutageCoordinator::kPollInterval);  // the same outage read again
  EXPECT_EQ(published, 1);

  config->held = Config::with(std::nullopt);
  // At 59 seconds the second poll has not run, so the cleared outage still shows; one more second
  // brings it.
  main.advance(OutageCoordinator::kPollInterval - std::chrono::seconds(1));
  EXPECT_TRUE(coordinator.outage().value());
  main.advance(std::chrono::seconds(1));
  EXPECT_FALSE(coordinator.outage().value());

  // Activation fetches first, then reads what the fetch brought.
  config->fetched = Config::with(OutageInfo{"Incident", ""});
  coordinator.applicationDidBecomeActive();
  EXPECT_EQ(config->fetches, 1);
  ASSERT_TRUE(coordinator.outage().value());
  EXPECT_EQ(coordinator.outage().value()->message, "");
  // One for the first outage, one for clearing it, one for the incident; the unchanged poll added
  // none.
  EXPECT_EQ(published, 3);
}

}  // namespace
}  // namespace quarnel::shell
