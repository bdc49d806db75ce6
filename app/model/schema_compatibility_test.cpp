#include "app/model/schema_compatibility.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/executor.hpp"

namespace quarnel::model {
namespace {

struct RecordingPresenter : SchemaCompatibilityPresenter {
  std::vector<SchemaCompatibilityAlertContent> shown;
  int hidden = 0;
  void show(const SchemaCompatibilityAlertContent& content) override { shown.push_back(content); }
  void hide() override { ++hidden; }
};

// Answers the fetch from another thread, as the real client does after its network round.
struct RecordingUpdates : UpdateCheck {
  std::vector<std::string> calls;
  void refetchRuntimeConfiguration(std::function<void()> done) override {
    calls.push_back("fetch");
    // Runs `done` on a foreign thread, yet the join means it has returned before the fetch does,
    // which keeps the recorded order repeatable.
    std::thread(std::move(done)).join();
  }
  void reevaluateUpdateState() override { calls.push_back("refresh"); }
};

TooNewSchemaError incident(const char* file) { return TooNewSchemaError("Test", 4, 3, std::filesystem::path("/p") / file); }

// Members are built in this order and destroyed in reverse, so the alert, which holds references
// to all the others, must stay last.
struct SchemaCompatibility : ::testing::Test {
  base::IoContextExecutor main;
  SchemaCompatibilityCenter center{main};
  RecordingPresenter presenter;
  RecordingUpdates updates;
  SchemaCompatibilityAlert alert{center, presenter, updates, main};
};

TEST_F(SchemaCompatibility, ShowsTheLastOfSeveralReports) {
  std::thread loader([&] { center.report(incident("a.json")); });
  // Joining first fixes the order of the two posts: a.json is queued before b.json and is then
  // replaced by it.
  loader.join();
  center.report(incident("b.json"));
  EXPECT_FALSE(center.pendingIncident().value());  // delivered on the main executor
  main.runUntilIdle();
  ASSERT_TRUE(center.pendingIncident().value());
  EXPECT_EQ(center.pendingIncident().value()->fileURL()->filename(), "b.json");
  ASSERT_FALSE(presenter.shown.empty());
  const auto& content = presenter.shown.back();
  EXPECT_EQ(content.title, "Update Quarnel to open this file");
  EXPECT_EQ(content.message, incident("b.json").description());
  EXPECT_EQ(content.buttons, (std::vector<std::string>{"Check for updates", "OK"}));
}

TEST_F(SchemaCompatibility, OkClearsWithoutAnyUpdateCheck) {
  center.report(incident("a.json"));
  main.runUntilIdle();
  alert.dismiss();
  main.runUntilIdle();
  EXPECT_FALSE(center.pendingIncident().value());
  // Exactly one hide: the alert's construction with nothing pending must not have added another.
  EXPECT_EQ(presenter.hidden, 1);
  EXPECT_TRUE(updates.calls.empty());
}

TEST_F(SchemaCompatibility, CheckForUpdatesFetchesThenReevaluatesOnce) {
  center.report(incident("a.json"));
  main.runUntilIdle();
  alert.checkForUpdates();
  // The incident clears at once, before the executor runs the fetch.
  EXPECT_FALSE(center.pendingIncident().value());
  // One call drains both the fetch and the re-evaluation that its callback posts.
  main.runUntilIdle();
  EXPECT_EQ(updates.calls, (std::vector<std::string>{"fetch", "refresh"}));
  EXPECT_EQ(presenter.hidden, 1);
}

}  // namespace
}  // namespace quarnel::model
