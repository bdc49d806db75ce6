// A stand-in for the desktop program in the server's tests: a shell script that appends its
// process id to a file, runs `beforeRecord` (a shell line, e.g. a pause for a slow start),
// records itself as a running instance of this home as the program does, then idles until
// it is stopped. Started as an opening (QUARNEL_OPEN_EXISTING=1), as the program it hands over
// to the running one and ends: it only appends its process id to the file + ".opened".
#pragma once

#include <filesystem>
#include <string>

#include "core/agent_paths.hpp"

namespace quarnel::mcp {

inline std::string standInScript(const std::filesystem::path& app, const std::filesystem::path& pidFile,
                                 const std::string& beforeRecord = "") {
  std::filesystem::path records = core::AgentPaths::applicationSupport() / "Claims" / "instance";
  return "#!/bin/sh\nif [ \"$QUARNEL_OPEN_EXISTING\" = 1 ]; then echo $$ >> '" + pidFile.string() +
         ".opened'; exit 0; fi\necho $$ >> '" + pidFile.string() + "'\n" + beforeRecord + "\nmkdir -p '" + records.string() +
         "'\nprintf '{\"ownerPid\":%s,\"key\":\"%s\"}' $$ '" + app.string() + "' > '" + records.string() +
         "/'$$.presence\nwhile :; do sleep 0.05; done\n";
}

}  // namespace quarnel::mcp
