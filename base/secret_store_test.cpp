/*
 * Runs one set of contract tests against both secret stores, then checks what the factories say
 * about persistence. Each parameter carries a factory; SetUp() makes a store from it and skips the
 * test when the factory returns null. Tests write under a service name built from the process id,
 * and TearDown() removes the accounts they use, since a keyring outlives the process.
 */
#include "base/secret_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::base {
namespace {

struct StoreKind {
  std::string name;
  std::function<std::unique_ptr<SecretStore>()> make;
};

// gtest finds this by argument-dependent lookup and prints the name instead of the object's raw
// bytes.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

class SecretStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    store_ = GetParam().make();
    if (!store_) GTEST_SKIP() << "no Secret Service answers on this session bus";
    // A service name of our own per run keeps a real keyring's other items out of reach.
    service_ = "org.quarnel.test." + std::to_string(::getpid());
  }
  void TearDown() override {
    // gtest calls TearDown() even after SetUp() skipped, when there is no store to clean.
    if (!store_) return;
    // A test that writes under another account or service must extend this list, or its item stays
    // in the keyring.
    for (const char* account : {"idToken", "accessToken", "refreshToken", "other"}) {
      store_->remove(service_, account);
      store_->remove(service_ + ".dev", account);
    }
  }
  std::unique_ptr<SecretStore> store_;
  std::string service_;
};

TEST_P(SecretStoreContract, ReadsWhatWasWrittenAndNothingElse) {
  EXPECT_EQ(store_->read(service_, "idToken"), std::nullopt);
  ASSERT_TRUE(store_->write(service_, "idToken", "first"));
  ASSERT_TRUE(store_->write(service_, "idToken", "second"));
  EXPECT_EQ(store_->read(service_, "idToken"), "second");
  EXPECT_EQ(store_->read(service_, "accessToken"), std::nullopt);
  EXPECT_EQ(store_->read(service_ + ".dev", "idToken"), std::nullopt);
}

TEST_P(SecretStoreContract, KeepsEmptyAndNonAsciiSecretsExactly) {
  ASSERT_TRUE(store_->write(service_, "refreshToken", ""));
  // An empty secret is a stored value and must stay distinct from the nullopt of a missing item.
  EXPECT_EQ(store_->read(service_, "refreshToken"), "");
  const std::string text = "t\xC3\xA9st \xE2\x9C\x85 with spaces";
  ASSERT_TRUE(store_->write(service_, "other", text));
  EXPECT_EQ(store_->read(service_, "other"), text);
}

TEST_P(SecretStoreContract, RemovesOnlyTheNamedItemAndIgnoresMissingOnes) {
  store_->remove(service_, "idToken");  // nothing there: silent
  ASSERT_TRUE(store_->write(service_, "idToken", "a"));
  ASSERT_TRUE(store_->write(service_ + ".dev", "idToken", "b"));
  store_->remove(service_, "idToken");
  EXPECT_EQ(store_->read(service_, "idToken"), std::nullopt);
  EXPECT_EQ(store_->read(service_ + ".dev", "idToken"), "b");
}

TEST_P(SecretStoreContract, SurvivesConcurrentCallers) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 5; ++n) {
        store_->write(service_, "other", "value" + std::to_string(i));
        store_->read(service_, "other");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto value = store_->read(service_, "other");
  ASSERT_TRUE(value);
  // Any of the four threads may have written last, so only the common prefix is checked; rfind
  // from position 0 can match at the start alone.
  EXPECT_EQ(value->rfind("value", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContract,
                         ::testing::Values(StoreKind{"SessionOnly", makeSessionOnlyStore},
                                           StoreKind{"SecretService", makeSecretServiceStore}),
                         [](const auto& info) { return info.param.name; });

TEST(SecretStoreKinds, SessionOnlyStoreSaysItDoesNotPersist) {
  EXPECT_FALSE(makeSessionOnlyStore()->persistsAcrossLaunches());
  if (auto store = makeSecretServiceStore()) {
    EXPECT_TRUE(store->persistsAcrossLaunches());
  }
}

TEST(SecretStoreKinds, DefaultStoreAlwaysGivesAWorkingStore) {
  auto store = makeDefaultSecretStore();
  ASSERT_TRUE(store);
  // Asks for a Secret Service again to learn which store to expect: persistent if one answers,
  // session-only if not.
  EXPECT_EQ(store->persistsAcrossLaunches(), makeSecretServiceStore() != nullptr);
}

}  // namespace
}  // namespace quarnel::base
