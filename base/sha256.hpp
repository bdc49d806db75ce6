// SHA-256 in lowercase hexadecimal, by OpenSSL: the keys of the visual memory's records, the
// signed requests' payload hashes, a release archive's signed statement and the check of a
// downloaded runtime.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quarnel::base {

std::string sha256Hex(std::string_view bytes);

// The same over bytes handed in pieces (a file read a block at a time).
class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything handed in; the hash is spent afterwards.
  std::string hexDigest();

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quarnel::base
