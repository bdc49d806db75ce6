// The one archiver of consumed exchange files (run requests, imported test files): the file
// moves into a "processed" folder under its own name, replacing an older file of that name.
// Replacing matters: a file that cannot be moved stays in the watched folder and would be
// taken again at every scan.
#pragma once

#include <filesystem>

namespace quarnel::agent_bridge {

// "AgentRunRequests/processed".
std::filesystem::path processedRunRequestsDirectory();

// Moves `file` into `processedFolder` (created when missing), replacing whatever has its name
// there. True when the file has left its folder. Failures are not reported otherwise: the
// callers go on either way.
bool archiveFile(const std::filesystem::path& file, const std::filesystem::path& processedFolder);

// A consumed request file into "AgentRunRequests/processed".
bool archiveRequestFile(const std::filesystem::path& file);

}  // namespace quarnel::agent_bridge
