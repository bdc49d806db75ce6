/*
 * Keeps sign-in tokens in a secret store under a service name derived from the selected
 * environment, and reads claims out of JWTs. Each store access works out that name anew, so
 * switching the environment switches the set of tokens seen by the same object. The claim reader
 * is separate from the store: it cuts the token at its dots, decodes the payload and looks up one
 * string, answering nothing when a step fails.
 */
#include "app/environment/keychain.hpp"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/environment/environment.hpp"
#include "base/base64.hpp"
#include "base/error.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/secret_store.hpp"
#include "base/utf8.hpp"

namespace quarnel::environment {

std::string QuarnelKeychain::service() {
  std::string name = std::string(kServicePrefix) + ".api";
  auto environment = selectedEnvironment();
  if (!isProduction(environment)) name += "." + std::string(rawValue(environment));
  return name;
}

QuarnelKeychain::QuarnelKeychain(std::shared_ptr<base::SecretStore> store) : store_(std::move(store)) {
  if (!store_) throw Error("QuarnelKeychain needs a secret store");
}

std::optional<std::string> QuarnelKeychain::read(std::string_view key) const {
  auto value = store_->read(service(), key);
  // An item whose bytes are no UTF-8 text holds no token of ours.
  if (value && !base::isValidUtf8(*value)) return std::nullopt;
  return value;
}

void QuarnelKeychain::save(std::string_view value, std::string_view key) const {
  // The name is taken once, so the removal and the write address the same item even if the
  // selected environment changes in between.
  auto name = service();
  store_->remove(name, key);  // as the keychain does: delete, then add
  if (auto written = store_->write(name, key, value); !written) {
    base::logMessage(base::LogLevel::error, base::LogTag::Auth,
              std::string(kErrorSign) + "Keychain save failed for " + std::string(key) + ": " +
                  std::to_string(written.status));
  }
}

void QuarnelKeychain::remove(std::string_view key) const { store_->remove(service(), key); }

// Tests presence alone, not expiry. Both lookups go through read, so a token that is not UTF-8
// counts as absent.
bool QuarnelKeychain::holdsSession() const { return read("idToken").has_value() && read("refreshToken").has_value(); }

void QuarnelKeychain::deleteAll() const {
  for (const char* key : {"idToken", "accessToken", "refreshToken"}) remove(key);
  base::logMessage(base::LogLevel::info, base::LogTag::Auth, std::string(kInfoSign) + "[Keychain] Cleared stored tokens");
}

std::optional<std::string> decodeJWTPayload(std::string_view token) {
  // The second non-empty piece between dots: a doubled dot counts as one separator.
  std::vector<std::string_view> pieces;
  // The pieces are views into the token and copy nothing. "h..p.s" yields "h", "p" and "s", so the
  // payload is still at index 1. After the last dot, find gives npos, and substr then takes the
  // whole remainder before the loop ends.
  std::string_view rest = token;
  while (true) {
    auto dot = rest.find('.');
    auto piece = rest.substr(0, dot);
    if (!piece.empty()) pieces.push_back(piece);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (pieces.size() < 2) return std::nullopt;
  return base::decodeBase64Url(pieces[1]);
}

std::optional<std::string> decodeJWTClaim(std::string_view claim, std::string_view token) {
  auto payload = decodeJWTPayload(token);
  if (!payload) return std::nullopt;
  auto document = base::tryParseJson(*payload);
  if (!document || !document->is_object()) return std::nullopt;
  auto found = document->find(std::string(claim));
  // A claim of another JSON type is not converted: for {"n":5}, asking for "n" gives nothing.
  if (found == document->end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace quarnel::environment
