#include "base/memory_policy.hpp"

#include <malloc.h>

namespace quarnel::base {

FreedMemoryReturn::FreedMemoryReturn(Duration interval, std::size_t slack) : slack_(slack) {
  timer_.start(interval, [this] { tick(); });
}

bool FreedMemoryReturn::tick() {
  // Counting the free blocks is cheap beside giving pages back, which walks every heap.
  if (::mallinfo2().fordblks <= slack_) return false;
  ::malloc_trim(0);
  return true;
}

}  // namespace quarnel::base
