// What one measured operation of the scale benchmark reports: its wall time and how far the
// process's resident memory rose above where it stood when the operation began, printed as one
// JSON line that bench/scale/plot.py gathers into the tables and plots.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

namespace quarnel::bench::scale {

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline std::int64_t statusKilobytes(const std::string& field, const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string key; status >> key;) {
    if (key == field + ":") {
      std::int64_t value = 0;
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// Sets the process's high-water mark back to its resident size now (Linux's clear_refs "5"),
// so the next read of VmHWM is the peak of what follows.
inline void resetPeak(const std::string& pid = "self") { std::ofstream("/proc/" + pid + "/clear_refs") << "5"; }

// Logical bytes of every file below `folder`, or of the file itself.
inline std::int64_t bytesOnDisk(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_regular_file(folder, error)) return static_cast<std::int64_t>(std::filesystem::file_size(folder, error));
  std::int64_t total = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) total += static_cast<std::int64_t>(it->file_size(error));
  }
  return total;
}

// One operation from start to stop: wall time and the resident memory it added at its peak.
class Measurement {
 public:
  explicit Measurement(std::string pid = "self") : pid_(std::move(pid)) { restart(); }

  void restart() {
    resetPeak(pid_);
    baseKilobytes_ = statusKilobytes("VmRSS", pid_);
    start_ = std::chrono::steady_clock::now();
  }
  void stop() {
    milliseconds_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    peakKilobytes_ = statusKilobytes("VmHWM", pid_) - baseKilobytes_;
  }
  double milliseconds() const { return milliseconds_; }
  double peakMegabytes() const { return static_cast<double>(peakKilobytes_) / 1024.0; }

 private:
  std::string pid_;
  std::int64_t baseKilobytes_ = 0;
  std::int64_t peakKilobytes_ = 0;
  std::chrono::steady_clock::time_point start_;
  double milliseconds_ = 0;
};

// {"series": …, "op": …, "n": …, "ms": …, "peak_mb": …, "data_mb": …} on standard output.
inline void report(const std::string& series, const std::string& op, long n, const Measurement& measured,
                   std::int64_t dataBytes) {
  std::cout << "{\"series\":\"" << series << "\",\"op\":\"" << op << "\",\"n\":" << n
            << ",\"ms\":" << measured.milliseconds() << ",\"peak_mb\":" << measured.peakMegabytes()
            << ",\"data_mb\":" << static_cast<double>(dataBytes) / (1024.0 * 1024.0) << "}" << std::endl;
}

}  // namespace quarnel::bench::scale
