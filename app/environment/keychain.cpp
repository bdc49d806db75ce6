#include "app/environment/keychain.hpp"

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/environment/environment.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/secret_store.hpp"

namespace quarnel::environment {
namespace {

struct StoreSlot {
  std::mutex mutex;
  std::shared_ptr<base::SecretStore> store;
};
StoreSlot& slot() {
  static StoreSlot instance;
  return instance;
}

std::optional<std::string> base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // Padding only at the very end, at most two characters.
        if (i + 4 != text.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((triple >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(triple & 0xFF));
  }
  return out;
}

}  // namespace

std::string QuarnelKeychain::service() {
  std::string name = std::string(kServicePrefix) + ".api";
  auto environment = selectedEnvironment();
  if (!isProduction(environment)) name += "." + std::string(rawValue(environment));
  return name;
}

void QuarnelKeychain::setStore(std::shared_ptr<base::SecretStore> store) {
  std::lock_guard lock(slot().mutex);
  slot().store = std::move(store);
}

std::shared_ptr<base::SecretStore> QuarnelKeychain::store() {
  std::lock_guard lock(slot().mutex);
  // The Secret Service when one answers; otherwise memory, with the notice to the user.
  if (!slot().store) slot().store = base::makeDefaultSecretStore();
  return slot().store;
}

std::optional<std::string> QuarnelKeychain::read(std::string_view key) { return store()->read(service(), key); }

void QuarnelKeychain::save(std::string_view value, std::string_view key) {
  auto secrets = store();
  auto name = service();
  secrets->remove(name, key);  // as the keychain does: delete, then add
  if (!secrets->write(name, key, value)) {
    base::log(base::LogLevel::error, base::LogTag::Auth,
              std::string(kErrorSign) + "Keychain save failed for " + std::string(key) + ": -1");
  }
}

void QuarnelKeychain::remove(std::string_view key) { store()->remove(service(), key); }

void QuarnelKeychain::deleteAll() {
  for (const char* key : {"idToken", "accessToken", "refreshToken"}) remove(key);
  base::log(base::LogLevel::info, base::LogTag::Auth, std::string(kInfoSign) + "[Keychain] Cleared stored tokens");
}

std::optional<std::string> decodeJWTPayload(std::string_view token) {
  std::vector<std::string_view> pieces;
  std::string_view rest = token;
  while (true) {
    auto dot = rest.find('.');
    auto piece = rest.substr(0, dot);
    if (!piece.empty()) pieces.push_back(piece);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (pieces.size() < 2) return std::nullopt;
  std::string text(pieces[1]);
  for (auto& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (text.size() % 4 != 0) text.push_back('=');
  return base64Decode(text);
}

std::optional<std::string> decodeJWTClaim(std::string_view claim, std::string_view token) {
  auto payload = decodeJWTPayload(token);
  if (!payload) return std::nullopt;
  auto document = base::tryParseJson(*payload);
  if (!document || !document->is_object()) return std::nullopt;
  auto found = document->find(std::string(claim));
  if (found == document->end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace quarnel::environment
