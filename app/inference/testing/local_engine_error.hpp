// The error a local engine's call threw, for tests that expect one.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "app/inference/local_engines.hpp"
#include "testing/thrown.hpp"

namespace quarnel::inference {

inline LocalEngineError engineErrorOf(const std::function<void()>& call) {
  return testing::thrownBy(call, LocalEngineError::runtimeUnavailable());
}

}  // namespace quarnel::inference
