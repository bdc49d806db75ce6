#include "app/instances/multi_instance_trace.hpp"

#include <cstdlib>
#include <vector>

#include "app/instances/instance_identity.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "base/utf8.hpp"

namespace quarnel::instances {

bool isMultiInstanceTraceEnabled() {
  const char* value = std::getenv("QUARNEL_MULTI_INSTANCE_TRACE");
  return value != nullptr && std::string_view(value) == "1";
}

std::string multiInstanceTracePrefix() {
  return "[Multi-instance " + InstanceIdentity::current().id.string() + "]";
}

void multiInstanceTrace(std::string_view message) {
  if (!isMultiInstanceTraceEnabled()) return;
  std::string line = "🐛 " + multiInstanceTracePrefix() + " ";
  line += message;
  internal::instancesLog(base::LogLevel::debug, internal::InstancesLogTag::Debug, line);
}

std::string projectIdTraceDescription(std::string_view projectId) {
  constexpr std::size_t kShown = 96;
  // Counted in Unicode scalars, so a path with accented folder names is cut between whole
  // characters; a byte that does not decode counts as one.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < projectId.size();) {
    starts.push_back(at);
    std::size_t length = base::decodeUtf8(projectId, at).length;
    at += length == 0 ? 1 : length;
  }
  if (starts.size() <= kShown) return "projectId=" + std::string(projectId);
  std::string_view tail = projectId.substr(starts[starts.size() - kShown]);
  return "projectId(len=" + std::to_string(starts.size()) + " tail=" + std::string(tail) + ")";
}

}  // namespace quarnel::instances
