#include "app/shell/editor_runs.hpp"

#include <gtest/gtest.h>

namespace quarnel::shell {
namespace {

namespace fs = std::filesystem;

// The scheduler prepared its run for its own project, which may not be the one the editor shows.
TEST(RunProjectFolder, PrefersTheSchedulersProjectThenTheEditors) {
  projects::Project open;
  open.path = "/projects/Open";
  struct Case {
    const char* name;
    std::optional<fs::path> scheduler;
    std::optional<projects::Project> editor;
    std::optional<fs::path> want;
  };
  for (const auto& [name, scheduler, editor, want] : std::vector<Case>{
           {"both", fs::path("/projects/Scheduled"), open, fs::path("/projects/Scheduled")},
           {"editor only", std::nullopt, open, fs::path("/projects/Open")},
           {"scheduler only", fs::path("/projects/Scheduled"), std::nullopt, fs::path("/projects/Scheduled")},
           {"neither", std::nullopt, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(runProjectFolder(scheduler, editor), want);
  }
}

}  // namespace
}  // namespace quarnel::shell
