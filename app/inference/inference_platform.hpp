// The wire's platform for the platform a test or a run targets: the one conversion every
// module that asks the inference function uses. A header of its own so that the many files
// that include the envelope do not recompile for it.
#pragma once

#include "app/inference/inference_envelope.hpp"
#include "core/target_platform.hpp"

namespace quarnel::inference {

InferencePlatform inferencePlatformOf(core::TargetPlatform platform);

}  // namespace quarnel::inference
