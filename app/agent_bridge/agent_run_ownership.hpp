// Which live instance answers a live result envelope. Losing the run-request role does not end
// what an instance already carries out (its queue, a run under way, an explore session being
// joined at quit), so the leader that takes the role over must tell an envelope that a live
// instance still answers from one whose instance is gone.
//
// Each instance that tracks agent requests holds one claim for as long as it lives (kind
// singleton, key "agent-requests-<instance id>"), and keeps a marker naming itself in
// "AgentResults/owners/<request id>.owner" from before an envelope's first write until its
// last one is on disk. The claim's lock goes with the process, so the envelopes of a killed
// instance are free at once, while those of a live one that only lost a role stay its own.
// An envelope without a marker (written by a build that kept none) counts as nobody's.
// Everything runs on the caller's thread; the feedback center calls it on the main loop.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::instances {
class Claim;
class ClaimsRegistry;
}  // namespace quarnel::instances

namespace quarnel::agent_bridge {

inline constexpr std::string_view kAgentRequestsRolePrefix = "agent-requests-";

class AgentRunOwnership {
 public:
  explicit AgentRunOwnership(instances::ClaimsRegistry& claims);
  // Gives the claim back: whatever this instance still marks is nobody's from then on.
  ~AgentRunOwnership();
  AgentRunOwnership(const AgentRunOwnership&) = delete;
  AgentRunOwnership& operator=(const AgentRunOwnership&) = delete;

  // Marks the request as this instance's, taking the claim first when it is not held. False
  // (logged) when the claim or the marker could not be had: the envelope then counts as
  // nobody's, as before there were markers.
  bool own(const std::string& requestId);
  // Once the request's last envelope is written.
  void disown(const std::string& requestId);

  // Whether a live instance other than or including this one marks the request as its own.
  static bool answeredByLiveInstance(instances::ClaimsRegistry& claims, const std::string& requestId);
  // Deletes the markers whose instance is gone (a killed one leaves them behind) and returns
  // their request ids. Markers of the requests `skip` names are not read.
  static std::vector<std::string> sweepAbandonedMarkers(
      instances::ClaimsRegistry& claims, const std::function<bool(const std::string& requestId)>& skip = {});

  static std::filesystem::path markerFolder();
  static std::filesystem::path markerFile(const std::string& requestId);

 private:
  instances::ClaimsRegistry& claims_;
  std::shared_ptr<instances::Claim> claim_;
};

}  // namespace quarnel::agent_bridge
