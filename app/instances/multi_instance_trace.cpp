/*
 * Formats the trace lines of the coordination layer and passes them to its log at debug level. The
 * switch is read before a line is put together, so a silent process does no formatting here.
 */
#include "app/instances/multi_instance_trace.hpp"

#include <cstdlib>
#include <vector>

#include "app/instances/instance_identity.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "base/text.hpp"

namespace quarnel::instances {

bool isMultiInstanceTraceEnabled() {
  const char* value = std::getenv("QUARNEL_MULTI_INSTANCE_TRACE");
  // The null test comes first because a string_view must not be built from a null pointer.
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
  // Counted in user-perceived characters, so a path with accented folder names, composed or
  // not, is cut between whole characters.
  std::vector<std::string_view> characters = base::graphemes(projectId);
  if (characters.size() <= kShown) return "projectId=" + std::string(projectId);
  std::string_view first = characters[characters.size() - kShown];
  // The characters are views into projectId, so the distance between the pointers is a byte
  // offset. With 100 characters the tail starts at characters[4], however many bytes the first
  // four take.
  std::string_view tail = projectId.substr(static_cast<std::size_t>(first.data() - projectId.data()));
  return "projectId(len=" + std::to_string(characters.size()) + " tail=" + std::string(tail) + ")";
}

}  // namespace quarnel::instances
