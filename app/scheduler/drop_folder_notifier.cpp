#include "app/scheduler/drop_folder_notifier.hpp"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

namespace quarnel::scheduler {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// A file written in place announces itself on close, one renamed into the folder on the move;
// creation alone is not enough, since the writer may not have finished.
constexpr std::uint32_t kLandedMask = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::uint32_t kWatchMask = kLandedMask | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

struct DropFolderNotifier::Impl {
  explicit Impl(Landed callback) : landed(std::move(callback)) {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;  // no inotify here: the polls do the work
    descriptor.assign(fd);
    read();
    thread = std::thread([this] {
      pthread_setname_np(pthread_self(), "drop-folders");
      io.run();
    });
  }

  ~Impl() {
    work.reset();
    io.stop();
    if (thread.joinable()) thread.join();
  }

  void read() {
    descriptor.async_read_some(asio::buffer(buffer), [this](const boost::system::error_code& error, std::size_t size) {
      if (error) return;  // closed or stopped: nothing more will come
      dispatch(size);
      read();
    });
  }

  // Runs on the notifier's thread.
  void dispatch(std::size_t size) {
    std::vector<fs::path> folders;
    bool overflowed = false;
    {
      std::lock_guard lock(mutex);
      for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + at, sizeof event);
        const char* name = buffer.data() + at + sizeof(inotify_event);
        at += sizeof(inotify_event) + event.len;
        if (event.mask & IN_Q_OVERFLOW) {
          overflowed = true;
          continue;
        }
        auto folder = byWatch.find(event.wd);
        if (folder == byWatch.end()) continue;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          // The folder went: the next watch call adds it again once it is back.
          byWatch.erase(folder);
          continue;
        }
        if (!(event.mask & kLandedMask) || event.len == 0 || name[0] == '.') continue;  // hidden files are skipped
        if (std::find(folders.begin(), folders.end(), folder->second) == folders.end()) folders.push_back(folder->second);
      }
      if (overflowed) {
        folders.clear();
        for (const auto& [wd, folder] : byWatch) folders.push_back(folder);
      }
    }
    for (const auto& folder : folders) landed(folder);
  }

  Landed landed;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::posix::stream_descriptor descriptor{io};
  std::array<char, 16 * 1024> buffer{};
  mutable std::mutex mutex;
  std::map<int, fs::path> byWatch;
  std::thread thread;
};

DropFolderNotifier::DropFolderNotifier(Landed landed) : impl_(std::make_unique<Impl>(std::move(landed))) {}

DropFolderNotifier::~DropFolderNotifier() = default;

bool DropFolderNotifier::watch(const std::vector<fs::path>& folders) {
  if (!impl_->descriptor.is_open()) return false;
  int fd = impl_->descriptor.native_handle();
  std::lock_guard lock(impl_->mutex);
  auto& byWatch = impl_->byWatch;
  for (auto it = byWatch.begin(); it != byWatch.end();) {
    if (std::find(folders.begin(), folders.end(), it->second) != folders.end()) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(fd, it->first);
    it = byWatch.erase(it);
  }
  bool all = true;
  for (const auto& folder : folders) {
    // Asked again every time: a folder removed and made again is another inode with another
    // watch, and the kernel's notice of the old one's end may not have been read yet. For a
    // folder already watched the kernel hands back the same watch.
    int wd = ::inotify_add_watch(fd, folder.c_str(), kWatchMask);
    for (auto it = byWatch.begin(); it != byWatch.end();)
      it = it->second == folder && it->first != wd ? byWatch.erase(it) : std::next(it);
    if (wd < 0) {
      all = false;
      continue;
    }
    byWatch[wd] = folder;
  }
  return all;
}

std::vector<fs::path> DropFolderNotifier::watched() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<fs::path> folders;
  for (const auto& [wd, folder] : impl_->byWatch) folders.push_back(folder);
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace quarnel::scheduler
