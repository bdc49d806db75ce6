#include "app/agent_bridge/agent_run_ownership.hpp"

#include <map>
#include <system_error>

#include "app/instances/claims_registry.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/uuid.hpp"
#include "core/agent_paths.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMarkerBytes = 256;

std::string claimKeyFor(const base::Uuid& instance) { return std::string(kAgentRequestsRolePrefix) + instance.string(); }

// The instance a marker names; none for a missing, foreign or garbled one.
std::optional<base::Uuid> ownerOf(const fs::path& marker) {
  auto read = base::readForeignFile(marker, kMaxMarkerBytes);
  if (!read.bytes) return std::nullopt;
  auto text = *read.bytes;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return base::Uuid::parse(text);
}

bool isLive(instances::ClaimsRegistry& claims, const base::Uuid& owner) {
  const auto key = claimKeyFor(owner);
  // The holders' query tests each claim file's lock: a killed holder's is free.
  for (const auto& holder : claims.holders(instances::ClaimKind::singleton)) {
    if (holder.key == key && holder.ownerInstanceId == owner) return true;
  }
  return false;
}

void warn(const std::string& text) { base::log(base::LogLevel::warn, base::LogTag::API, "AgentRunOwnership", text); }

}  // namespace

AgentRunOwnership::AgentRunOwnership(instances::ClaimsRegistry& claims) : claims_(claims) {}

AgentRunOwnership::~AgentRunOwnership() {
  if (claim_) claim_->release();
}

fs::path AgentRunOwnership::markerFolder() { return core::AgentPaths::agentResultsDirectory() / "owners"; }

fs::path AgentRunOwnership::markerFile(const std::string& requestId) { return markerFolder() / (requestId + ".owner"); }

bool AgentRunOwnership::own(const std::string& requestId) {
  if (!claim_ || !claim_->isHeld()) {
    const auto& self = claims_.identity().id;
    claim_ = claims_.tryAcquire(instances::ClaimKind::singleton, claimKeyFor(self), 30,
                                instances::ClaimPayload{{"role", std::string(kAgentRequestsRolePrefix) + "owner"}});
    if (!claim_) {
      warn("Cannot claim this instance's agent requests; a leader taking over may close " + requestId);
      return false;
    }
  }
  const auto results = core::AgentPaths::agentResultsDirectory();
  const auto marker = markerFile(requestId);
  // A marker folder that is a link would carry our writes out of the results folder.
  if (!base::ensureDirectory(markerFolder()) || !base::staysInside(results, marker.parent_path())) {
    warn("The marker folder " + markerFolder().string() + " is not a folder of its own; " + requestId + " stays unmarked");
    return false;
  }
  try {
    base::writeFileAtomically(marker, claims_.identity().id.string() + "\n");
  } catch (const std::exception& error) {
    warn("Cannot mark " + requestId + " as this instance's: " + error.what());
    return false;
  }
  return true;
}

void AgentRunOwnership::disown(const std::string& requestId) {
  base::removeInside(core::AgentPaths::agentResultsDirectory(), markerFile(requestId));
}

bool AgentRunOwnership::answeredByLiveInstance(instances::ClaimsRegistry& claims, const std::string& requestId) {
  auto owner = ownerOf(markerFile(requestId));
  return owner && isLive(claims, *owner);
}

std::vector<std::string> AgentRunOwnership::sweepAbandonedMarkers(
    instances::ClaimsRegistry& claims, const std::function<bool(const std::string& requestId)>& skip) {
  std::vector<fs::path> markers;
  std::error_code error;
  for (fs::directory_iterator it(markerFolder(), error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".owner") continue;
    if (skip && skip(it->path().stem().string())) continue;
    markers.push_back(it->path());
  }
  // Each owner is judged once per sweep, after one of its markers was read: its claim was
  // taken before any marker of it was written, so a judgement made then holds for all of them.
  std::map<base::Uuid, bool> live;
  std::vector<std::string> removed;
  for (const auto& marker : markers) {
    auto owner = ownerOf(marker);
    if (owner) {
      auto known = live.find(*owner);
      if (known == live.end()) known = live.emplace(*owner, isLive(claims, *owner)).first;
      if (known->second) continue;
    }
    if (base::removeInside(core::AgentPaths::agentResultsDirectory(), marker)) removed.push_back(marker.stem().string());
  }
  return removed;
}

}  // namespace quarnel::agent_bridge
