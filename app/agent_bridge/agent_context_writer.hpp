// Publishes the workspace context ("AgentMCP/context.json") that quarnel-mcp describes to coding
// agents. Only the instance holding the role "agent-context-writer" writes; requests are
// debounced by one second, so a burst of changes gives one write, and content equal to the
// last one written (the time stamp aside) is not written again. State lives on the main
// executor; the folders are read on the background executor.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/agent_bridge/agent_context_assembly.hpp"
#include "core/context_snapshot.hpp"
#include "base/lifetime.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}  // namespace quarnel::base

namespace quarnel::instances {
class ClaimsRegistry;
class CrossProcessBus;
class SingletonLeaderElector;
}  // namespace quarnel::instances

namespace quarnel::agent_bridge {

inline constexpr std::string_view kContextWriterRole = "agent-context-writer";

// What the interface side knows and the snapshot shows; asked on the main executor.
class AgentContextSources {
 public:
  virtual ~AgentContextSources() = default;
  virtual bool isAuthenticated() const = 0;
  // The project open in the project manager.
  virtual std::optional<std::string> currentProjectName() const = 0;
  virtual DeviceSelection deviceSelection() const = 0;
};

// Signed out, nothing open, no device: what a build without an interface publishes.
class NoContextSources final : public AgentContextSources {
 public:
  bool isAuthenticated() const override { return false; }
  std::optional<std::string> currentProjectName() const override { return std::nullopt; }
  DeviceSelection deviceSelection() const override { return {}; }
};

// Asks for a fresh snapshot after the workspace changed (saves, deletes, library edits).
class ContextRefresh {
 public:
  virtual ~ContextRefresh() = default;
  virtual void scheduleWrite() = 0;
};

// The application's own short version ("CFBundleShortVersionString"), or none where its bundle
// carries no such text. Built only from a value, so that whoever wires the writer states it.
struct AppVersion {
  explicit AppVersion(std::optional<std::string> shortVersion) : text(std::move(shortVersion)) {}
  std::optional<std::string> text;
};

struct AgentContextWriterInputs {
  base::Executor& main;
  base::Executor& background;  // reads the project and template folders
  const base::Clock& clock;
  instances::ClaimsRegistry& claims;
  instances::CrossProcessBus& bus;
  const AgentContextSources& sources;
  // The user root of the moment ("Users/<id>" of the data root while someone is signed in).
  std::function<std::filesystem::path()> userRoot;
  std::optional<std::string> appVersion;
};

class AgentContextWriter final : public ContextRefresh {
 public:
  static constexpr std::chrono::seconds kDebounce{1};
  static constexpr double kLease = 30.0;

  explicit AgentContextWriter(AgentContextWriterInputs inputs);
  ~AgentContextWriter() override;

  // Competes for the role; a second call does nothing. The snapshot is first written when the
  // role is gained.
  void start();
  // Main executor; returns at once. The write follows one second after the last request.
  void scheduleWrite() override;

  // The interface's observed values; a value equal to the previous one schedules nothing,
  // the first one always schedules.
  void deviceSelectionChanged(std::optional<std::string> simulatorUDID, std::optional<std::string> avdName);
  void authenticationChanged(bool isAuthenticated);

  bool isLeader() const;
  // The main executor has handled gaining the role: the first write is scheduled.
  bool hasTakenOverRole() const { return tookOver_; }
  // The snapshot as it would be written now; reads the folders on the calling thread.
  core::AgentContext buildContext() const;
  // Successful file writes since creation.
  std::int64_t writeCount() const { return writes_; }

 private:
  void handleBecameLeader();
  void writeContext();
  void persist(core::AgentContext context);

  AgentContextWriterInputs inputs_;
  std::unique_ptr<instances::SingletonLeaderElector> elector_;
  base::Lifetime lifetime_;
  std::uint64_t debounceGeneration_ = 0;
  core::AgentContextChangeFilter filter_;
  std::int64_t writes_ = 0;
  bool tookOver_ = false;
  bool seenSelection_ = false;
  std::optional<std::string> simulatorUDID_;
  std::optional<std::string> avdName_;
  std::optional<bool> authenticated_;
};

}  // namespace quarnel::agent_bridge
