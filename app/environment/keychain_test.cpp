#include "app/environment/keychain.hpp"

#include <gtest/gtest.h>

#include "app/environment/testing/test_support.hpp"

namespace quarnel::environment {
namespace {

TEST(Keychain, EachEnvironmentHasItsOwnItems) {
  testing::TemporaryHome home;
  const QuarnelKeychain keychain(base::makeSessionOnlyStore());
  EXPECT_EQ(QuarnelKeychain::service(), "app.quarnel.api");
  EXPECT_EQ(keychain.read("idToken"), std::nullopt);
  keychain.save("prod-token", "idToken");
  keychain.save("prod-token-2", "idToken");
  test::selectEnvironment("dev");
  EXPECT_EQ(QuarnelKeychain::service(), "app.quarnel.api.dev");
  EXPECT_EQ(keychain.read("idToken"), std::nullopt);
  keychain.save("dev-token", "idToken");
  EXPECT_FALSE(keychain.holdsSession());  // an ID token alone is no session
  keychain.save("dev-refresh", "refreshToken");
  EXPECT_TRUE(keychain.holdsSession());
  keychain.deleteAll();
  EXPECT_FALSE(keychain.holdsSession());
  EXPECT_EQ(keychain.read("refreshToken"), std::nullopt);
  test::selectEnvironment("prod");
  EXPECT_EQ(keychain.read("idToken"), "prod-token-2");
  keychain.remove("missing");  // silent
  EXPECT_THROW(QuarnelKeychain(nullptr), Error);
}

// An item of our service written by something else with bytes that are no text is no token.
TEST(Keychain, AnItemThatIsNotUtf8ReadsAsAbsent) {
  testing::TemporaryHome home;
  std::shared_ptr<base::SecretStore> store = base::makeSessionOnlyStore();
  const QuarnelKeychain keychain(store);
  ASSERT_TRUE(store->write(QuarnelKeychain::service(), "idToken", std::string("\xc3\x28", 2)));
  EXPECT_EQ(keychain.read("idToken"), std::nullopt);
  keychain.save("h.p\xc3\xa9.s", "idToken");  // UTF-8 beyond ASCII is text all the same
  EXPECT_EQ(keychain.read("idToken"), "h.p\xc3\xa9.s");
}

// The store's own status ends the diagnostic, which is the only line a refused save writes.
TEST(Keychain, ARefusedSaveIsLoggedWithItsStatusAndWithoutTheSecret) {
  struct Refusing final : base::SecretStore {
    std::optional<std::string> read(std::string_view, std::string_view) override { return std::nullopt; }
    base::SecretWrite write(std::string_view, std::string_view, std::string_view) override {
      return base::SecretWrite::refused(2);
    }
    void remove(std::string_view, std::string_view) override {}
    bool persistsAcrossLaunches() const override { return true; }
  };
  testing::TemporaryHome home;
  auto sink = std::make_shared<test::CapturingSink>();
  auto previous = base::setLogSink(sink);
  QuarnelKeychain(std::make_shared<Refusing>()).save("very-secret-value", "idToken");
  base::setLogSink(previous);
  EXPECT_NE(sink->lines().find("\u274C [Auth] Keychain save failed for idToken: 2"), std::string::npos) << sink->lines();
  EXPECT_EQ(sink->lines().find("very-secret-value"), std::string::npos);
}

TEST(JwtClaims, ReadsOnlyStringClaimsOfTheSecondPiece) {
  // {"sub":"abc","n":5} in base64url without padding.
  const std::string payload = "eyJzdWIiOiJhYmMiLCJuIjo1fQ";
  EXPECT_EQ(decodeJWTClaim("sub", "h." + payload + ".s"), "abc");
  EXPECT_EQ(decodeJWTClaim("sub", "h.." + payload + ".s"), "abc");  // doubled dot is one separator
  EXPECT_EQ(decodeJWTClaim("n", "h." + payload + ".s"), std::nullopt);
  EXPECT_EQ(decodeJWTClaim("missing", "h." + payload + ".s"), std::nullopt);
  EXPECT_EQ(decodeJWTClaim("sub", payload), std::nullopt);            // no dot
  EXPECT_EQ(decodeJWTClaim("sub", "h." + payload + "x.s"), std::nullopt);  // length 1 mod 4
  EXPECT_EQ(decodeJWTClaim("sub", "h.eyJzdWIiOiJ4In0.s"), "x");      // {"sub":"x"}: 3 mod 4
  EXPECT_EQ(decodeJWTClaim("sub", "h.W10.s"), std::nullopt);          // [] is no object
  // Padding is optional; "=" is appended to a whole group, so padding begun is completed.
  EXPECT_EQ(decodeJWTClaim("sub", "h.eyJzdWIiOiJ4eXoifQ==.s"), "xyz");
  EXPECT_EQ(decodeJWTClaim("sub", "h.eyJzdWIiOiJ4eXoifQ=.s"), "xyz");
}

}  // namespace
}  // namespace quarnel::environment
