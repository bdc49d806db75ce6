// The simulator's video stream call (the idb companion's "video_stream" over gRPC), behind a
// small interface. Its gRPC client lives in a module of its own (libquarnel_idb_video_call.so),
// loaded the first time a simulator's video is opened: gRPC brings about a hundred shared
// libraries, and nothing else in a program needs them, so a start no longer loads them
// (bench/ui_bench.cpp times the start).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarnel::platform::direct_stream {

class IdbVideoCall {
 public:
  struct Handlers {
    // Each response's protocol-buffer bytes, on the call's own thread.
    std::function<void(std::span<const std::uint8_t>)> onPayload;
    // Once, on the call's thread, with the final gRPC status code of the call (a refused
    // connection included).
    std::function<void(int statusCode)> onEnd;
  };

  virtual ~IdbVideoCall() = default;
  // Queues a request's protocol-buffer bytes, or with none ends the request stream after what
  // is queued. Any thread; the send is not awaited.
  virtual void send(std::optional<std::vector<std::uint8_t>> message) = 0;
  // Cancels the call; its thread ends once every operation has come back, and is joined when
  // the object goes.
  virtual void shutDown() = 0;
};

// Opens the call on the companion's Unix-domain socket, its first operation under way. Loads
// the module at the first call from any thread; when it cannot be loaded, nothing, with why in
// `error` (logged once).
std::shared_ptr<IdbVideoCall> openIdbVideoCall(const std::string& socketPath, IdbVideoCall::Handlers handlers,
                                               std::string& error);

}  // namespace quarnel::platform::direct_stream

// The module's one entry, resolved by name: a new call, owned by the caller, already open.
extern "C" quarnel::platform::direct_stream::IdbVideoCall* quarnelOpenIdbVideoCall(
    const char* socketPath, quarnel::platform::direct_stream::IdbVideoCall::Handlers* handlers);
