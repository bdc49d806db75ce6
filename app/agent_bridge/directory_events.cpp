/*
 * Reads inotify events for one folder on a private Asio loop and calls `onChange` after each
 * batch. The constructor sets the first watch and the first read going before the thread starts.
 * From then on the watch and the buffer are touched only by handlers on that thread. Losing the
 * folder leads to a new watch, at once or through a retry timer.
 */
#include "app/agent_bridge/directory_events.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/error.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::chrono::milliseconds kReinstallRetry{250};
}  // namespace

struct DirectoryEventSource::Impl {
  Impl(fs::path folderIn, std::function<void()> onChangeIn)
      : folder(std::move(folderIn)), onChange(std::move(onChangeIn)), descriptor(io), retry(io) {}

  fs::path folder;
  std::function<void()> onChange;
  asio::io_context io;
  asio::posix::stream_descriptor descriptor;
  asio::steady_timer retry;
  int watch = -1;
  std::atomic<int> installs{0};
  std::array<char, 16 * 1024> buffer{};
  std::thread thread;

  // Creates the folder first, since inotify can only watch an existing path. The
  // `create_directories` error is not looked at, because a missing folder shows up as a failed
  // watch on the next step.
  bool install() {
    std::error_code error;
    fs::create_directories(folder, error);
    watch = inotify_add_watch(descriptor.native_handle(), folder.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
    if (watch < 0) return false;
    ++installs;
    return true;
  }

  void reinstallSoon() {
    retry.expires_after(kReinstallRetry);
    retry.async_wait([this](const boost::system::error_code& error) {
      if (error) return;
      // A failed attempt arms the timer again, so retries go on every 250 ms until the folder can
      // be watched.
      if (!install()) return reinstallSoon();
      onChange();  // entries may have come and gone while nothing watched
    });
  }

  void readNext() {
    descriptor.async_read_some(asio::buffer(buffer), [this](const boost::system::error_code& error, std::size_t size) {
      if (error) return;  // cancelled: the source is going away
      bool dropped = false;
      for (std::size_t offset = 0; offset + sizeof(inotify_event) <= size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
        // Only the current watch counts. Removing the watch of a moved folder queues a late
        // IN_IGNORED with the old number, which must not tear down its replacement.
        if (event->mask & (IN_IGNORED | kSelfEvents)) dropped = dropped || event->wd == watch;
        // Records vary in length: a name padded to 16 bytes after the 16-byte header puts the next
        // record 32 bytes on.
        offset += sizeof(inotify_event) + event->len;
      }
      if (dropped) {
        // The folder itself went away; its watch is gone (or about to go) with it.
        inotify_rm_watch(descriptor.native_handle(), watch);
        watch = -1;
        if (!install()) reinstallSoon();
      }
      onChange();
      readNext();
    });
  }
};

DirectoryEventSource::DirectoryEventSource(fs::path folder, std::function<void()> onChange)
    : impl_(std::make_shared<Impl>(std::move(folder), std::move(onChange))) {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw SystemError("Could not watch " + impl_->folder.string(), errno);
  impl_->descriptor.assign(fd);
  if (!impl_->install()) impl_->reinstallSoon();
  impl_->readNext();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

DirectoryEventSource::~DirectoryEventSource() {
  // Stopping the loop before the join lets `run` return although a read is still pending.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int DirectoryEventSource::installCount() const { return impl_->installs.load(); }

int DirectoryEventSource::descriptor() const { return impl_->descriptor.native_handle(); }

}  // namespace quarnel::agent_bridge
