// Whether a running step must end now: its run was cancelled, or the tester holds the stop
// key. Asked by every road that waits or repeats.
#pragma once

#include "app/automation/engine_context.hpp"
#include "base/cancellation.hpp"

namespace quarnel::automation::internal {

inline bool stopRequested(EngineContext& engine, const base::CancellationToken& token) {
  if (token.isCancelled()) return true;
  const auto& held = engine.dependencies().stopKeyHeld;
  return held && held();
}

}  // namespace quarnel::automation::internal
