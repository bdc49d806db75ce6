// The error a local engine's call threw, for tests that expect one.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "app/inference/local_engines.hpp"

namespace quarnel::inference {

inline LocalEngineError engineErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const LocalEngineError& error) {
    return error;
  }
  ADD_FAILURE() << "no LocalEngineError";
  return LocalEngineError::runtimeUnavailable();
}

}  // namespace quarnel::inference
