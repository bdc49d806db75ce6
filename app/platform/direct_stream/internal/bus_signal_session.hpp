// One connection to a message bus that follows a few one-flag signals of named services, run
// on a listener thread of its own without a single blocking call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quarnel::platform::direct_stream::internal {

/// A signal carrying one boolean, sent by whichever connection owns `name`.
struct BusSignalSource {
  std::string name;
  /// The object path it must come from; empty: any path of the owner.
  std::string path;
  std::string interface;
  std::string member;
};

/// What the session reports, all on the listener thread.
class BusSignalClient {
 public:
  virtual ~BusSignalClient() = default;
  /// The bus could not be used, or went away; the session ends after this.
  virtual void busFailed(const std::string& why) = 0;
  /// The rules are installed and every source's current owner is known.
  virtual void busListening() = 0;
  /// The signal of `sources[source]` arrived from that name's current owner.
  virtual void busSignal(std::size_t source, bool value) = 0;
  /// After `busListening`, and whenever an owner comes or goes: how many sources have one.
  virtual void busOwnersChanged(std::size_t owned) { (void)owned; }
  /// The longest wait on the bus before `busIdle` is called; negative: no limit.
  virtual int idleIntervalMilliseconds() { return -1; }
  virtual void busIdle() {}
};

struct BusSessionOptions {
  std::string address;
  /// In the texts of failures: "system bus", "session bus".
  std::string busLabel;
  /// In the text of a refused rule: "logind's sleep signal".
  std::string signalLabel;
  std::vector<BusSignalSource> sources;
  /// Readable when the session must end.
  int stopDescriptor = -1;
};

/// Connects, installs the rules, asks for the owners and follows them until the stop
/// descriptor turns readable (returns true) or the bus fails (returns false, after
/// `busFailed`). Only a signal whose sender is the name's current owner counts, broadcast or
/// sent straight to this connection: any peer can send the same member.
bool runBusSignalSession(const BusSessionOptions& options, BusSignalClient& client);

/// Waits up to `milliseconds` (negative: without limit) for `descriptor` to turn readable;
/// true when it did.
bool waitReadable(int descriptor, int milliseconds);

}  // namespace quarnel::platform::direct_stream::internal
