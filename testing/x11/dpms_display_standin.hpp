// A stand-in X display for tests that speaks just enough of the X11 wire protocol for a client
// reading the display's power state: the connection set-up (a display with no screens), the
// QueryExtension request, which finds "DPMS" only, and the DPMS Capable and Info requests.
// Any other request gets a BadRequest error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::testing {

class DpmsDisplayStandIn {
 public:
  enum PowerLevel : std::uint16_t { on = 0, standby = 1, suspend = 2, off = 3 };

  /// Listens on a free display number's socket in /tmp/.X11-unix (throws std::runtime_error
  /// when none can be had).
  DpmsDisplayStandIn();
  ~DpmsDisplayStandIn();
  DpmsDisplayStandIn(const DpmsDisplayStandIn&) = delete;
  DpmsDisplayStandIn& operator=(const DpmsDisplayStandIn&) = delete;

  /// The display's name, as DISPLAY holds it (":N").
  std::string name() const { return ":" + std::to_string(number_); }

  void setPowerLevel(PowerLevel level);
  /// How many Info requests have been answered so far.
  int infoRequests() const;
  /// Waits (up to 10 s) until more than `count` Info requests have been answered.
  bool waitForInfoRequestsAbove(int count) const;

 private:
  void serve();
  void serveClient(int client);

  int number_ = -1;
  std::string path_;
  int listener_ = -1;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  PowerLevel level_ = on;
  int infoRequests_ = 0;
  std::thread thread_;
};

}  // namespace quarnel::testing
