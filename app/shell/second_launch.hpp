// The running instances' answer to a second launch: only the instance with the smallest
// process id reacts, and only to a notice about this application (or one without an object).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::shell {

bool answersSecondLaunch(const std::optional<std::string>& noticeObject, std::string_view bundleIdentifier,
                         std::int32_t ownPid, const std::vector<std::int32_t>& otherPids);

}  // namespace quarnel::shell
