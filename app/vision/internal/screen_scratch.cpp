#include "app/vision/internal/screen_scratch.hpp"

namespace quarnel::vision::internal {
namespace {

// Larger images (a long page stitched from scrolls) are worked on and let go: the set stays at
// most kSlots of this.
constexpr std::size_t kLargestKept = std::size_t{8} << 20;

struct ProcessSet {
  std::mutex mutex;
  std::array<cv::Mat, ScreenScratch::kSlots> slots;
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
  for (cv::Mat& slot : *slots_) {
    // A slot whose pixels someone kept (a header copied out of the lease) is theirs now: the
    // next lease must not write into them.
    if (slot.u && (slot.u->refcount > 1 || slot.total() * slot.elemSize() > kLargestKept)) slot.release();
    // Only the buffer is kept; a view into it would make the next caller's outputs views too.
    else if (!slot.empty() && !slot.isContinuous()) slot.release();
  }
}

}  // namespace quarnel::vision::internal
