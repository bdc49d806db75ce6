// The object storage behind the sync API's presigned addresses, on loopback: an HTTP server
// that keeps each object as a file in its data folder and accepts only addresses it signed
// itself (method, key and expiry under an HMAC of its own), streaming bodies to and from disk.
// A test may queue a status for the next transfer to play a failing store.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarnel::testing {

class PresignedStorage {
 public:
  explicit PresignedStorage(std::filesystem::path dataFolder);
  ~PresignedStorage();
  PresignedStorage(const PresignedStorage&) = delete;
  PresignedStorage& operator=(const PresignedStorage&) = delete;

  // A signed address for one method ("PUT" or "GET") on one key, valid for `validity`.
  std::string presign(const std::string& method, const std::string& key, std::chrono::seconds validity) const;
  // Where an object's bytes lie, whether or not it exists yet.
  std::filesystem::path objectPath(const std::string& key) const;
  bool exists(const std::string& key) const;
  void remove(const std::string& key);
  // Called after a PUT stored an object, with its key and size.
  void onStored(std::function<void(const std::string& key, std::int64_t size)> handler);
  // Answers the next transfer with `status` and an empty body instead of serving it.
  void failNextTransfer(int status);
  int transferCount(const std::string& method) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::testing
