/*
 * Keeps objects as files behind loopback HTTP, where the address itself carries the right to one
 * transfer method on one key. `presign` signs method, key and expiry; the PUT and GET handlers
 * pass each request to `Impl::check`, which recomputes that signature and yields either the key or
 * a status to answer. Handlers and direct accessors find the bytes through `objectPath`, so a test
 * can inspect or remove what a client stored. Handlers run on the server's threads, so the state
 * they share with a test's calls sits behind one mutex.
 */
#include "testing/backend/presigned_storage.hpp"
#include "base/percent_encoding.hpp"

#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include <httplib.h>

namespace quarnel::testing {
namespace fs = std::filesystem;

namespace {

// Two characters a byte, high nibble first: 0xAF gives "af".
std::string hexOf(const unsigned char* data, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 0xF];
  }
  return out;
}

std::string encodeKey(const std::string& key) { return base::percentEncoded(key, "-_."); }

}  // namespace

struct PresignedStorage::Impl {
  fs::path folder;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  unsigned char secret[32];
  // Guards `failures`, `counts` and `stored`, which change while the server runs; folder, secret
  // and port are set before its thread starts.
  mutable std::mutex mutex;
  std::deque<int> failures;
  std::map<std::string, int> counts;
  std::function<void(const std::string&, std::int64_t)> stored;

  // A PUT of a.zip until 1700000000 signs those three fields joined by newlines; the 32-byte
  // SHA-256 code becomes 64 hex characters. Signing and checking both come through here, so they
  // agree on the text.
  std::string signature(const std::string& method, const std::string& key, std::int64_t expires) const {
    std::string text = method + "\n" + key + "\n" + std::to_string(expires);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret, sizeof secret, reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac,
         &length);
    return hexOf(mac, length);
  }

  // The key of a request whose signature and expiry hold, else the status to answer.
  std::variant<std::string, int> check(const httplib::Request& request, const std::string& method) {
    std::string key = request.get_param_value("key");
    std::string expires = request.get_param_value("expires");
    if (key.empty() || expires.empty() || key.find("..") != std::string::npos) return 403;
    std::int64_t until = std::atoll(expires.c_str());
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // The second of expiry still counts: an address valid until 100 passes at 100 and is refused
    // at 101.
    if (until < now.count()) return 403;
    if (signature(method, key, until) != request.get_param_value("signature")) return 403;
    // Counting and queued statuses come after the checks, so a request refused with 403 neither
    // counts nor uses up a planned failure.
    std::lock_guard lock(mutex);
    ++counts[method];
    if (!failures.empty()) {
      int status = failures.front();
      failures.pop_front();
      return status;
    }
    return key;
  }
};

PresignedStorage::PresignedStorage(fs::path dataFolder) : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(dataFolder);
  fs::create_directories(impl_->folder);
  RAND_bytes(impl_->secret, sizeof impl_->secret);
  impl_->server.Put("/object", [this](const httplib::Request& request, httplib::Response& response,
                                      const httplib::ContentReader& reader) {
    auto checked = impl_->check(request, "PUT");
    if (auto* status = std::get_if<int>(&checked)) {
      // Reads the refused body to its end and drops it, so the client can finish sending before
      // the status comes.
      reader([](const char*, size_t) { return true; });
      response.status = *status;
      return;
    }
    const std::string key = std::get<std::string>(checked);
    // The body goes to a file as it arrives, then takes the object's name.
    fs::path target = objectPath(key);
    fs::path partial = target;
    partial += ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    std::int64_t size = 0;
    bool ok = file != nullptr;
    reader([&](const char* data, size_t length) {
      // Once opening or writing has failed, the rest of the body is still taken in but no longer
      // written.
      if (ok && std::fwrite(data, 1, length, file) != length) ok = false;
      size += static_cast<std::int64_t>(length);
      return true;
    });
    // Closing flushes buffered bytes, so a write error may show only here, and must do so before
    // the rename.
    if (file && std::fclose(file) != 0) ok = false;
    std::error_code error;
    if (ok) fs::rename(partial, target, error);
    if (!ok || error) {
      fs::remove(partial, error);
      response.status = 500;
      return;
    }
    // Copied under the lock but called outside it, so a handler may itself call `transferCount` or
    // `failNextTransfer`, which take the same mutex. It runs before the 200 is sent.
    std::function<void(const std::string&, std::int64_t)> stored;
    {
      std::lock_guard lock(impl_->mutex);
      stored = impl_->stored;
    }
    if (stored) stored(key, size);
    response.status = 200;
  });
  impl_->server.Get("/object", [this](const httplib::Request& request, httplib::Response& response) {
    auto checked = impl_->check(request, "GET");
    if (auto* status = std::get_if<int>(&checked)) {
      response.status = *status;
      return;
    }
    fs::path path = objectPath(std::get<std::string>(checked));
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error) {
      response.status = 404;
      return;
    }
    // The provider below holds a copy, which keeps the file open while the response is sent. A
    // shared_ptr runs its deleter on a null pointer too, hence the check.
    auto file = std::shared_ptr<std::FILE>(std::fopen(path.c_str(), "rb"), [](std::FILE* f) {
      if (f) std::fclose(f);
    });
    if (!file) {
      response.status = 500;
      return;
    }
    // The server calls this repeatedly with a growing offset: 100000 bytes can go out as 65536 and
    // then 34464.
    response.set_content_provider(size, "application/octet-stream",
                                  [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                    char buffer[64 * 1024];
                                    std::fseek(file.get(), static_cast<long>(offset), SEEK_SET);
                                    size_t read = std::fread(buffer, 1, std::min(length, sizeof buffer), file.get());
                                    if (read == 0) return false;
                                    sink.write(buffer, read);
                                    return true;
                                  });
  });
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PresignedStorage::~PresignedStorage() {
  // The handlers use `this` and `impl_`, so the server thread must have ended before either goes
  // away.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// The key is signed raw but sent encoded, since the server decodes the query before checking. The
// method is signed yet not in the address, so a GET address used for a PUT gets 403. A negative
// validity gives an address that has already expired.
std::string PresignedStorage::presign(const std::string& method, const std::string& key,
                                      std::chrono::seconds validity) const {
  auto expires = std::chrono::duration_cast<std::chrono::seconds>(
                     (std::chrono::system_clock::now() + validity).time_since_epoch())
                     .count();
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/object?key=" + encodeKey(key) +
         "&expires=" + std::to_string(expires) + "&signature=" + impl_->signature(method, key, expires);
}

fs::path PresignedStorage::objectPath(const std::string& key) const { return impl_->folder / encodeKey(key); }

bool PresignedStorage::exists(const std::string& key) const { return fs::exists(objectPath(key)); }

void PresignedStorage::remove(const std::string& key) {
  std::error_code ignored;
  fs::remove(objectPath(key), ignored);
}

void PresignedStorage::onStored(std::function<void(const std::string&, std::int64_t)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->stored = std::move(handler);
}

// Statuses queue up and are used in call order, one per accepted transfer, whether PUT or GET.
void PresignedStorage::failNextTransfer(int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->failures.push_back(status);
}

// Includes transfers answered with a queued status; a method not seen yet gives 0.
int PresignedStorage::transferCount(const std::string& method) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->counts.find(method);
  return found == impl_->counts.end() ? 0 : found->second;
}

}  // namespace quarnel::testing
