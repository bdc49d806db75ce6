/*
 * Each instance decides alone by comparing process ids: of 40, 52 and 60, just 40 finds none
 * smaller. An empty bundle identifier always gives no.
 */
#include "app/shell/second_launch.hpp"

#include <algorithm>

namespace quarnel::shell {

bool answersSecondLaunch(const std::optional<std::string>& noticeObject, std::string_view bundleIdentifier,
                         std::int32_t ownPid, const std::vector<std::int32_t>& otherPids) {
  if (bundleIdentifier.empty()) return false;
  if (noticeObject && *noticeObject != bundleIdentifier) return false;
  return std::none_of(otherPids.begin(), otherPids.end(), [ownPid](std::int32_t pid) { return pid < ownPid; });
}

}  // namespace quarnel::shell
