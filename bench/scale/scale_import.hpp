// The agent import folder at scale: one scan of the folder holding N agent-authored test files,
// from its start to the last file archived.
#pragma once

namespace quarnel::bench::scale {

// Prints the measurement line; non-zero when a file was not imported.
int scanImports(long n);

}  // namespace quarnel::bench::scale
