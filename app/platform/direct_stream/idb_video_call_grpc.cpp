// The video stream call's gRPC client: the module libquarnel_idb_video_call.so, the one place
// of a program that links gRPC (idb_video_call.hpp). One completion-queue thread (the event-loop
// group of one thread) serves the connection, the call and every response.
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <deque>
#include <mutex>
#include <thread>

#include "app/platform/direct_stream/idb_video_call.hpp"

namespace quarnel::platform::direct_stream {

namespace {

constexpr const char* kVideoStreamMethod = "/idb.CompanionService/video_stream";

/// The gRPC message of both directions of the video stream: the protocol-buffer bytes only;
/// the gRPC client adds and removes the length-prefixed framing.
grpc::ByteBuffer serialize(const std::vector<std::uint8_t>& data) {
  grpc::Slice slice(data.data(), data.size());
  return grpc::ByteBuffer(&slice, 1);
}

/// A buffer that cannot be read yields empty data.
std::vector<std::uint8_t> deserialize(const grpc::ByteBuffer& buffer) {
  std::vector<std::uint8_t> data;
  std::vector<grpc::Slice> slices;
  if (!buffer.Dump(&slices).ok()) return data;
  data.reserve(buffer.Length());
  for (const auto& slice : slices) data.insert(data.end(), slice.begin(), slice.end());
  return data;
}

class GrpcVideoCall final : public IdbVideoCall {
 public:
  explicit GrpcVideoCall(Handlers handlers) : handlers_(std::move(handlers)) {}

  ~GrpcVideoCall() override {
    if (loop_.joinable()) loop_.join();
  }

  void open(const std::string& socketPath) {
    // A connection of its own: with gRPC's process-wide subchannel pool a new source would
    // inherit the broken connection (and its reconnect back-off) of the companion it replaces,
    // and its call would fail at once.
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    channel_ = grpc::CreateCustomChannel("unix:" + socketPath, grpc::InsecureChannelCredentials(), arguments);
    grpc::GenericStub stub(channel_);
    stream_ = stub.PrepareCall(&context_, kVideoStreamMethod, &queue_);
    std::lock_guard lock(mutex_);
    stream_->StartCall(tag(Op::start));
    loop_ = std::thread([this] { run(); });
  }

  void send(std::optional<std::vector<std::uint8_t>> message) override {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(message));
    pumpWrites();
  }

  /// Ends the request stream after what is queued, cancels the call, and lets the loop end once
  /// every operation has come back.
  void shutDown() override {
    {
      std::lock_guard lock(mutex_);
      shutdownRequested_ = true;
    }
    context_.TryCancel();
    std::lock_guard lock(mutex_);
    shutDownQueueWhenIdle();
  }

 private:
  enum class Op : std::uintptr_t { start = 1, read, write, writesDone, finish };

  static void* tag(Op op) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(op)); }

  // Operations start only under `mutex_` and never after the queue was shut down.
  void pumpWrites() {
    if (!started_ || writing_ || finishing_ || finished_ || queueShutDown_ || pending_.empty()) return;
    auto next = std::move(pending_.front());
    pending_.pop_front();
    writing_ = true;
    if (next) {
      outgoing_ = serialize(*next);
      stream_->Write(outgoing_, tag(Op::write));
    } else {
      stream_->WritesDone(tag(Op::writesDone));
    }
  }

  void beginFinish() {
    if (finishing_ || queueShutDown_) return;
    finishing_ = true;
    stream_->Finish(&status_, tag(Op::finish));
  }

  void shutDownQueueWhenIdle() {
    if (shutdownRequested_ && finished_ && !writing_ && !queueShutDown_) {
      queueShutDown_ = true;
      queue_.Shutdown();
    }
  }

  void run() {
    void* got = nullptr;
    bool ok = false;
    while (queue_.Next(&got, &ok)) {
      const auto op = static_cast<Op>(reinterpret_cast<std::uintptr_t>(got));
      std::unique_lock lock(mutex_);
      switch (op) {
        case Op::start:
          started_ = true;
          if (!ok) {
            beginFinish();
            break;
          }
          stream_->Read(&incoming_, tag(Op::read));
          pumpWrites();
          break;
        case Op::read: {
          if (!ok) {
            beginFinish();
            break;
          }
          const auto payload = deserialize(incoming_);
          lock.unlock();
          handlers_.onPayload(payload);
          lock.lock();
          if (!finishing_ && !queueShutDown_) stream_->Read(&incoming_, tag(Op::read));
          break;
        }
        case Op::write:
        case Op::writesDone:
          writing_ = false;
          if (ok) {
            pumpWrites();
          } else {
            pending_.clear();  // the call is over; nothing more goes out
          }
          break;
        case Op::finish: {
          finished_ = true;
          pending_.clear();
          const int code = static_cast<int>(status_.error_code());
          lock.unlock();
          handlers_.onEnd(code);
          lock.lock();
          break;
        }
      }
      shutDownQueueWhenIdle();
    }
  }

  Handlers handlers_;
  std::mutex mutex_;
  std::deque<std::optional<std::vector<std::uint8_t>>> pending_;
  bool started_ = false;
  bool writing_ = false;
  bool finishing_ = false;
  bool finished_ = false;
  bool shutdownRequested_ = false;
  bool queueShutDown_ = false;

  grpc::ByteBuffer incoming_;
  grpc::ByteBuffer outgoing_;
  grpc::Status status_;
  std::thread loop_;
  // Destroyed in reverse order: the stream before its context, both before the queue.
  std::shared_ptr<grpc::Channel> channel_;
  grpc::CompletionQueue queue_;
  grpc::ClientContext context_;
  std::unique_ptr<grpc::GenericClientAsyncReaderWriter> stream_;
};

}  // namespace

}  // namespace quarnel::platform::direct_stream

extern "C" quarnel::platform::direct_stream::IdbVideoCall* quarnelOpenIdbVideoCall(
    const char* socketPath, quarnel::platform::direct_stream::IdbVideoCall::Handlers* handlers) {
  auto call = std::make_unique<quarnel::platform::direct_stream::GrpcVideoCall>(std::move(*handlers));
  call->open(socketPath);
  return call.release();
}
