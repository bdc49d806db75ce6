/*
 * Checks the wait for user-scoped storage on a manual clock, so the expected durations are
 * measured as clock movement. A table pairs the answers to the two state questions with the time
 * the wait must take. A second test builds the state from the current user id and a session-only
 * keychain, then changes both underneath it.
 */
#include "app/agent_bridge/request_project_resolution.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "app/environment/environment.hpp"
#include "app/environment/keychain.hpp"
#include "base/clock.hpp"
#include "base/secret_store.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

using namespace std::chrono_literals;

TEST(UserScopedStorageWait, WaitsOnlyWhileASignInIsStoredButItsUserIsNotActive) {
  struct Case {
    const char* name;
    bool pending;
    std::optional<std::chrono::milliseconds> activatesAfter;  // none: never
    bool cancelled;
    std::chrono::milliseconds waited;
  };
  for (const auto& c : std::vector<Case>{
           {"user already active", true, 0ms, false, 0ms},
           {"nobody signed in", false, std::nullopt, false, 0ms},
           {"user activated later", true, 1100ms, false, 1250ms},  // noticed at the next poll
           {"user never activated", true, std::nullopt, false, 20s},
           {"cancelled", true, std::nullopt, true, 0ms},
       }) {
    SCOPED_TRACE(c.name);
    base::ManualClock clock{base::dateFromUnixSeconds(1'800'000'000)};
    const auto start = clock.now();
    int polls = 0;
    UserStorageState state{[&] { return c.activatesAfter && clock.now() - start >= *c.activatesAfter; },
                           [&] {
                             ++polls;
                             return c.pending;
                           }};
    base::CancellationToken token;
    // Cancelled before the wait begins, so even a pending sign-in must cost no time.
    if (c.cancelled) token.cancel();
    awaitUserScopedStorage(clock, state, token);
    EXPECT_EQ(clock.now() - start, c.waited);
    // 20 s over 80 questions is one every 250 ms. An activation at 1100 ms is therefore missed at
    // 1000 ms and noticed at 1250 ms.
    if (c.name == std::string("user never activated")) EXPECT_EQ(polls, 80);
  }
}

TEST(UserScopedStorageWait, AsksTheAccountsUserIdAndTheKeychain) {
  testing::TemporaryHome home;
  const environment::QuarnelKeychain keychain(base::makeSessionOnlyStore());
  environment::setCurrentUserId(std::nullopt);
  auto state = UserStorageState::current(keychain);
  EXPECT_FALSE(state.userActivated());
  EXPECT_FALSE(state.signInPending());
  keychain.save("token", "idToken");
  // The state was built before this save, so it has to ask the keychain anew at each call.
  EXPECT_TRUE(state.signInPending());
  environment::setCurrentUserId("u1");
  EXPECT_TRUE(state.userActivated());
  environment::setCurrentUserId(std::nullopt);
  keychain.deleteAll();
}

}  // namespace
}  // namespace quarnel::agent_bridge
