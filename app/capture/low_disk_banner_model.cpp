/*
 * Supplies the low-disk banner's text and decides whether it shows. The service's shedding flag
 * drives update, while dismiss hides the banner until the flag has gone false once, so a new
 * shortage brings it back.
 */
#include "app/capture/low_disk_banner_model.hpp"

#include <cstdio>

#include "app/capture/capture_service.hpp"

namespace quarnel::capture {

std::string fileStyleByteCount(std::int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  while (value >= 1000 && unit < 4) value /= 1000, ++unit;
  // Whole numbers without a fraction, others with at most one decimal (two from GB on), as the
  // file-style formatter writes them.
  char text[32];
  // 1500 gives 1.5 KB, and 1250000000 gives 1.25 GB.
  const int decimals = unit >= 2 ? 2 : 1;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string number = text;
  // Zeros are stripped only behind a decimal point: 10.0 becomes 10, and the loop stops at the
  // point before it reaches the zero of the 10.
  if (number.find('.') != std::string::npos) {
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  return number + " " + kUnits[unit];
}

LowDiskCaptureBannerModel::LowDiskCaptureBannerModel(base::Observable<bool>& lowDiskShedActive)
    : shedding_(lowDiskShedActive) {
  // Takes the current state too, so a banner created in the middle of a shortage shows at once.
  visible.set(shedding_.value());
  subscription_ = shedding_.subscribe([this](const bool& shedding) { update(shedding); });
}

std::string LowDiskCaptureBannerModel::message() {
  return "Test runs continue, but videos and frame history aren't being recorded. Recording resumes automatically "
         "once at least " +
         fileStyleByteCount(CaptureService::kDiskRecoveredThreshold) + " is free.";
}

void LowDiskCaptureBannerModel::dismiss() {
  dismissed_ = true;
  visible.set(false);
}

void LowDiskCaptureBannerModel::update(bool shedding) {
  if (!shedding) dismissed_ = false;  // the episode ended: the next one shows again
  visible.set(shedding && !dismissed_);
}

}  // namespace quarnel::capture
