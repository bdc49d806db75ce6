// Step templates at scale: pushing a template edit into 200 tests holding 20 instances each (dry
// run and real), and loading a library of 500 template files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/templates/template_pusher.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quarnel;

fs::path freshFolder(const char* name) {
  std::string pattern = std::string("/tmp/quarnel-") + name + "-XXXXXX";
  return fs::path(::mkdtemp(pattern.data()));
}

model::ToolboxItemPtr tapStep(const std::string& prompt) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", tap);
}

templates::UserDefinedTemplate templateOf(int steps) {
  templates::UserDefinedTemplate record;
  record.id = base::Uuid::random();
  record.name = "Login";
  for (int i = 0; i < steps; ++i) record.toolboxItems.push_back(tapStep("step " + std::to_string(i)));
  return record;
}

// 200 tests of 20 instances of one five-step template, and the template after its steps were
// replaced by five new ones: every instance drops five linked steps and takes five new ones.
struct PushFixture {
  templates::UserDefinedTemplate original = templateOf(5);
  templates::UserDefinedTemplate edited = original;
  std::vector<model::TestPtr> tests;

  PushFixture() {
    edited.toolboxItems = templateOf(5).toolboxItems;
    for (int t = 0; t < 200; ++t) {
      model::ToolboxItems steps;
      for (int s = 0; s < 20; ++s)
        steps.push_back(model::ToolboxItem::make("LOGIN", std::make_shared<model::UserDefinedInteraction>(original)));
      tests.push_back(model::Test::make(base::Uuid::random(), "T" + std::to_string(t), std::move(steps), t));
    }
  }
};

void BM_TemplatePushDryRun(benchmark::State& state) {
  PushFixture fixture;
  for (auto _ : state) {
    auto result = templates::UserDefinedTemplatePusher::push(fixture.edited, fixture.tests, false);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_TemplatePushDryRun)->Unit(benchmark::kMillisecond);

void BM_TemplatePushApply(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    PushFixture fixture;
    state.ResumeTiming();
    auto result = templates::UserDefinedTemplatePusher::push(fixture.edited, fixture.tests, true);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_TemplatePushApply)->Unit(benchmark::kMillisecond);

void BM_LoadFiveHundredTemplates(benchmark::State& state) {
  fs::path root = freshFolder("templates-bench");
  templates::UserDefinedInteractionManager library([root] { return root; });
  for (int i = 0; i < 500; ++i) {
    auto record = templateOf(5);
    record.name = "Template " + std::to_string(i);
    library.saveTemplate(record);
  }
  for (auto _ : state) {
    library.loadTemplates();
    benchmark::DoNotOptimize(library.templates().size());
  }
  fs::remove_all(root);
}
BENCHMARK(BM_LoadFiveHundredTemplates)->Unit(benchmark::kMillisecond);

}  // namespace
