// How the editor's runs reach the run engine. The editor takes this as its run engine before
// the engine exists (the engine is made from stores the editor's start-up makes), so it is
// connected to the engine, the editor and the scheduler once all three are made; until then,
// and after disconnect(), a run ends at once, unrun.
//
// A run the user starts waits, where the window has a device preview, for the preview's
// connection to be usable; the window then settles the app under test; then the test runs on
// the engine in its project's folder. Main executor only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/model/test.hpp"
#include "app/projects/project.hpp"
#include "app/shell/editor_port.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"

namespace quarnel::projects {
class PlatformConfiguration;
class ProjectEditor;
class WindowScheduling;
}  // namespace quarnel::projects

namespace quarnel::shell {

class EngineServices;
class RunConnectionWait;

// The folder a run's tests belong to: the scheduler's project while it has one (it prepared
// the run for it), else the project the editor has open; none when neither has one.
std::optional<std::filesystem::path> runProjectFolder(const std::optional<std::filesystem::path>& schedulerProject,
                                                      const std::optional<projects::Project>& editorProject);

class EngineEditorRuns final : public EditorRunEngine {
 public:
  // What the runs go through, once it is all made.
  struct Connections {
    EngineServices& engine;
    const projects::ProjectEditor& editor;
    const projects::WindowScheduling& scheduler;
    // The wait for the preview's connection; none (no window): a run starts at once.
    RunConnectionWait* connectionWait = nullptr;
    // Whether the window's preview holds an established device connection (with a window).
    std::function<bool()> previewConnected;
  };
  // What the window does between a run's usable connection and its first step, given the test
  // and the start; none: the run starts at once.
  using AppSettling = std::function<void(const model::TestPtr& test, std::function<void()> start)>;

  EngineEditorRuns(base::Executor& main, const projects::PlatformConfiguration& platforms);

  void connect(Connections connections);
  // From here on a run ends at once, and a run still waiting for its connection ends unrun.
  void disconnect();
  void setAppSettling(AppSettling settle) { settle_ = std::move(settle); }

  void run(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
           std::function<void()> done) override;
  void cancel() override;
  // The engine's bound target counts, and so does a device the preview is still booting or
  // binding: the run waits for it.
  bool isDeviceConnected() const override;
  std::string platformDisplayName() const override;

 private:
  void settleThenRun(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
                     std::function<void()> done);
  void runOnEngine(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
                   std::function<void()> done);

  base::Executor& main_;
  const projects::PlatformConfiguration& platforms_;
  std::optional<Connections> connections_;
  AppSettling settle_;
  // A connection wait or an app settling may answer after these runs are gone.
  base::Lifetime lifetime_;
};

}  // namespace quarnel::shell
