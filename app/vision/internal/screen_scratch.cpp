#include "app/vision/internal/screen_scratch.hpp"

#include "base/memory_policy.hpp"

namespace quarnel::vision::internal {
namespace {

// Larger images (a long page stitched from scrolls) are worked on and let go: the set stays at
// most kSlots of this.
constexpr std::size_t kLargestKept = std::size_t{8} << 20;

struct ProcessSet {
  ProcessSet() {
    base::IdleMemory::keep([this](base::IdleMemory::Clock::time_point now) {
      // A set that is lent is in use.
      std::unique_lock lock(mutex, std::try_to_lock);
      if (!lock.owns_lock() || now - lastUsed < kKeptWhileIdle) return;
      for (cv::Mat& slot : slots) slot.release();
    });
  }

  std::mutex mutex;
  std::array<cv::Mat, ScreenScratch::kSlots> slots;
  base::IdleMemory::Clock::time_point lastUsed;  // guarded by mutex
};

ProcessSet& processSet() {
  static ProcessSet set;
  return set;
}

}  // namespace

ScreenScratch::ScreenScratch() : lock_(processSet().mutex, std::try_to_lock), slots_(&own_) {
  if (lock_.owns_lock()) slots_ = &processSet().slots;
}

ScreenScratch::~ScreenScratch() {
  if (!lock_.owns_lock()) return;
  processSet().lastUsed = base::IdleMemory::Clock::now();
  for (cv::Mat& slot : *slots_) {
    // Only a whole buffer of OpenCV's own that nobody else holds is kept: pixels someone kept (a
    // header copied out of the lease) are theirs now and the next lease must not write into
    // them; a view or borrowed memory would make the next caller's outputs the same.
    const bool keepable = slot.u && slot.u->refcount == 1 && slot.isContinuous() && slot.data == slot.u->data &&
                          slot.total() * slot.elemSize() <= kLargestKept;
    if (!keepable) slot.release();
  }
}

}  // namespace quarnel::vision::internal
