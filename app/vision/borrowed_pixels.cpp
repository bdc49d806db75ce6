#include "app/vision/borrowed_pixels.hpp"

#include <utility>

namespace quarnel::vision {
namespace {

// OpenCV frees a Mat's memory through the allocator its UMatData names once the last Mat lets
// it go: this one drops the owner instead. It never allocates; a Mat that is made again
// (create with another size) allocates with OpenCV's own, as a Mat without an allocator does.
class OwnerKeeper final : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int, const int*, int, void*, std::size_t*, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    return nullptr;
  }
  bool allocate(cv::UMatData*, cv::AccessFlag, cv::UMatUsageFlags) const override { return false; }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    delete static_cast<std::shared_ptr<const void>*>(u->userdata);
    delete u;
  }
};

OwnerKeeper& keeper() {
  static OwnerKeeper one;
  return one;
}

}  // namespace

cv::Mat borrowedPixels(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow,
                       std::shared_ptr<const void> owner) {
  if (!data || width < 1 || height < 1) return {};
  auto* pixels = const_cast<std::uint8_t*>(data);
  cv::Mat out(height, width, CV_8UC4, pixels, bytesPerRow);
  auto* u = new cv::UMatData(&keeper());
  u->data = u->origdata = pixels;
  u->size = bytesPerRow * static_cast<std::size_t>(height);
  u->userdata = new std::shared_ptr<const void>(std::move(owner));
  out.u = u;
  out.addref();
  return out;
}

}  // namespace quarnel::vision
