// The error a call under test threw, for tests that expect one of a given type.
#pragma once

#include <utility>

#include <gtest/gtest.h>

namespace quarnel::testing {

// What `call` threw as an `Error`. When it throws nothing, the test fails and `otherwise`
// stands in, so that the checks after it report against a value instead of crashing.
template <class Error, class Call>
Error thrownBy(Call&& call, Error otherwise) {
  try {
    std::forward<Call>(call)();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "the call threw nothing of the expected type";
  return otherwise;
}

}  // namespace quarnel::testing
