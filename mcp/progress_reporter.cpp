#include "mcp/progress_reporter.hpp"

namespace quarnel::mcp {

namespace {
// Each tool call runs on a thread of its own, so a thread-local binding reaches exactly the
// tool of that call and no other.
thread_local const ProgressReporter* bound = nullptr;
}  // namespace

const ProgressReporter* ProgressReporter::current() { return bound; }

ProgressReporter::Binding::Binding(const ProgressReporter* reporter) : previous_(bound) { bound = reporter; }
ProgressReporter::Binding::~Binding() { bound = previous_; }

}  // namespace quarnel::mcp
