// Reading and archiving the exchange files other programs drop for the application (run
// requests, imported test files). Reading never lets a planted file hold the caller up; the
// one archiver moves a consumed file into a "processed" folder under its own name, replacing
// an older file of that name. Replacing matters: a file that cannot be moved stays in the
// watched folder and would be taken again at every scan.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/iso8601.hpp"

namespace quarnel::agent_bridge {

// A file whose text does not parse and that changed less than this long ago may still be
// being written (in parts, by a writer that does not replace it atomically); it is left for a
// later scan. Only a file that stays unparsable this long is refused.
inline constexpr std::chrono::seconds kUnsettledGrace{10};

// How long archived requests are kept: as long as the results they were answered with, which
// an agent can still read, so an archived request never outlives its answer.
inline constexpr std::chrono::hours kArchiveRetention{24 * 7};
// How often a watching instance prunes the archive, besides once when it starts watching.
inline constexpr std::chrono::hours kArchivePruneInterval{1};

// What each run parameter's value becomes in the archive. Nothing tells a password from any
// other parameter, so every value goes; the names stay, to show which a run was given.
inline constexpr std::string_view kRedactedParameterValue = "<redacted>";

// How long until `read` (a file whose text did not parse) counts as finished, as of `now`;
// zero or less when it already does. A modification time far in the future counts as
// finished, so a planted date cannot keep a file waiting for ever.
std::chrono::seconds unsettledFor(const base::ForeignFileRead& read, base::Date now);

// Whether `text` is JSON at all; a record fault in well-formed JSON is final at once.
bool parsesAsJson(std::string_view text);

// "AgentRunRequests/processed".
std::filesystem::path processedRunRequestsDirectory();

// Moves `file` (whatever it is: a planted FIFO or link moves as it is) into
// `processedFolder` (created when missing), replacing whatever has its name there, and makes
// it readable by its owner only. A `processedFolder` that is a link or not a folder is never
// written through: the consumed file is deleted instead. True when the file has left its
// folder. Failures are not reported otherwise: the callers go on either way.
bool archiveFile(const std::filesystem::path& file, const std::filesystem::path& processedFolder);

// A consumed request file into "AgentRunRequests/processed".
bool archiveRequestFile(const std::filesystem::path& file);

// The text a consumed run request is archived with: every value of its "params" replaced by
// kRedactedParameterValue (any other kind of "params" by that text whole). Nothing when the
// text holds no parameters and is archived as it is. A text that is no JSON and yet names
// "params" (a file written in part, say) becomes a note saying so: a value may be in it.
std::optional<std::string> redactedRunRequest(std::string_view text);

// A consumed run request whose text was `text` into "AgentRunRequests/processed", as
// redactedRunRequest makes it and readable by its owner only. The file leaves its folder in
// every case: when the redacted copy cannot be written, nothing of the request is kept.
bool archiveRunRequestFile(const std::filesystem::path& file, std::string_view text);

// Deletes the archived files of `processedFolder` last changed more than kArchiveRetention
// before `now`: only entries of the folder itself whose names end in ".json", each removed as
// the entry it is (a link is never followed). Nothing happens when the folder is a link.
// Returns how many went.
int pruneArchive(const std::filesystem::path& processedFolder, base::Date now);

}  // namespace quarnel::agent_bridge
