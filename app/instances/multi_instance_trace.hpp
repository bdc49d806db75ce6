// One switch for the trace lines of the whole coordination layer: QUARNEL_MULTI_INSTANCE_TRACE=1
// turns them on for one process; any other value, or none, keeps the layer silent.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::instances {

// Emits "🐛 " + multiInstanceTracePrefix() + " " + message (tag Debug) when tracing is on.
// Reads the environment on every call; callable from any thread.
void multiInstanceTrace(std::string_view message);

bool isMultiInstanceTraceEnabled();

// "[Multi-instance <this instance's id>]"
std::string multiInstanceTracePrefix();

// Project identifiers are long paths: up to 96 characters they are shown whole, longer ones by
// their length and their last 96 characters.
std::string projectIdTraceDescription(std::string_view projectId);

}  // namespace quarnel::instances
