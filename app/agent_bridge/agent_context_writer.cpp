/*
 * Turns requests for a fresh context into debounced writes made by the elected instance. A request
 * goes through scheduleWrite to writeContext, which collects the interface's values on the main
 * executor, reads the folders on the background executor and returns to the main executor for
 * persist. Callbacks that come back later carry a lifetime watch and check it before touching the
 * object. Gaining the role schedules a write of its own, so requests dropped before that are made
 * up for.
 */
#include "app/agent_bridge/agent_context_writer.hpp"

#include <exception>
#include <utility>

#include "app/instances/singleton_leader_elector.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;

namespace {

struct WorkspaceContent {
  std::vector<core::ProjectContext> projects;
  std::optional<std::vector<core::UdiContext>> templates;
};

// Uses nothing but its arguments, so the background executor can run it without touching the
// writer's members.
WorkspaceContent readWorkspace(const fs::path& userRoot, base::Date now) {
  return {projectContexts(projectsFolderOf(userRoot), now), userDefinedInteractionContexts(templatesFolderOf(userRoot))};
}

}  // namespace

AgentContextWriter::AgentContextWriter(AgentContextWriterInputs inputs)
    : inputs_(std::move(inputs)) {}

AgentContextWriter::~AgentContextWriter() {
  lifetime_.end();  // posted work and background results find nothing from here on
  elector_.reset();
}

void AgentContextWriter::start() {
  if (elector_) return;
  const auto alive = lifetime_.watch();
  auto& main = inputs_.main;
  // Both callbacks only post to the main executor, which keeps the filter and the other state
  // there. Losing the role clears the filter's memory, since another instance may write the file
  // from then on.
  elector_ = std::make_unique<instances::SingletonLeaderElector>(
      std::string(kContextWriterRole), kLease,
      [this, &main, alive] {
        main.post([this, alive] {
          if (alive) handleBecameLeader();
        });
      },
      [this, &main, alive] {
        main.post([this, alive] {
          if (alive) filter_.forget();
        });
      },
      inputs_.claims, inputs_.bus);
}

bool AgentContextWriter::isLeader() const { return elector_ && elector_->isLeader(); }

void AgentContextWriter::handleBecameLeader() {
  // A new leader writes once even when the file already holds this content.
  filter_.forget();
  // Stays set when the role is lost later; isLeader() answers for the present.
  tookOver_ = true;
  scheduleWrite();
}

void AgentContextWriter::scheduleWrite() {
  // Requests at 0.0 s and 0.6 s get generations 1 and 2. The callback at 1.0 s finds 2 and
  // returns; the one at 1.6 s matches and writes.
  auto generation = ++debounceGeneration_;
  const auto alive = lifetime_.watch();
  inputs_.main.postAfter(kDebounce, [this, alive, generation] {
    if (!alive || debounceGeneration_ != generation) return;  // a later request restarted the wait
    writeContext();
  });
}

void AgentContextWriter::deviceSelectionChanged(std::optional<std::string> simulatorUDID,
                                                std::optional<std::string> avdName) {
  // The flag is needed because a first selection of none and none equals the members' initial
  // values. The stored values serve only this comparison; the snapshot asks the sources.
  bool changed = !seenSelection_ || simulatorUDID != simulatorUDID_ || avdName != avdName_;
  seenSelection_ = true;
  simulatorUDID_ = std::move(simulatorUDID);
  avdName_ = std::move(avdName);
  if (changed) scheduleWrite();
}

void AgentContextWriter::authenticationChanged(bool isAuthenticated) {
  // The empty optional differs from both true and false, so the first call gets through.
  if (authenticated_ == isAuthenticated) return;
  authenticated_ = isAuthenticated;
  scheduleWrite();
}

core::AgentContext AgentContextWriter::buildContext() const {
  auto now = inputs_.clock.now();
  core::AgentContext context{.updatedAt = now,
                             .appVersion = inputs_.appVersion,
                             .device = deviceContext(inputs_.sources.deviceSelection())};
  // Signed out, the context is the reduced one: no projects, no current project, no library,
  // and no folder is read.
  if (!inputs_.sources.isAuthenticated()) return context;
  auto content = readWorkspace(inputs_.userRoot(), now);
  context.currentProjectName = inputs_.sources.currentProjectName();
  context.projects = std::move(content.projects);
  context.userDefinedInteractions = std::move(content.templates);
  return context;
}

void AgentContextWriter::writeContext() {
  if (!isLeader()) return;
  auto now = inputs_.clock.now();
  core::AgentContext context{.updatedAt = now,
                             .appVersion = inputs_.appVersion,
                             .device = deviceContext(inputs_.sources.deviceSelection())};
  if (!inputs_.sources.isAuthenticated()) {
    // Signed out: neither the project nor the template folders are read.
    persist(std::move(context));
    return;
  }
  context.currentProjectName = inputs_.sources.currentProjectName();
  const auto alive = lifetime_.watch();
  auto& main = inputs_.main;
  // `root` is evaluated here, on the main executor, and handed over by value. `main` is captured
  // separately because `inputs_` may be gone when the reading ends, and `this` is used only after
  // the check of `alive`.
  inputs_.background.post([this, &main, alive, root = inputs_.userRoot(), now, context = std::move(context)]() mutable {
    auto content = std::make_shared<WorkspaceContent>(readWorkspace(root, now));
    main.post([this, alive, content, context = std::move(context)]() mutable {
      if (!alive) return;
      context.projects = std::move(content->projects);
      context.userDefinedInteractions = std::move(content->templates);
      persist(std::move(context));
    });
  });
}

void AgentContextWriter::persist(core::AgentContext context) {
  try {
    // Content equal to the last one written does not raise the count.
    if (filter_.writeIfChanged(context) == core::AgentContextChangeFilter::Outcome::written) ++writes_;
  } catch (const std::exception& error) {
    // The filter keeps its memory, so the next request tries again even when nothing changed.
    base::log(base::LogLevel::error, base::LogTag::API,
              "AgentContext", std::string("Failed to persist context: ") + error.what());
  }
}

}  // namespace quarnel::agent_bridge
