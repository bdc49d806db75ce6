// The two secret stores. libsecret (and GLib) stay inside this file.
#include "base/secret_store.hpp"

#include <libsecret/secret.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/log.hpp"

namespace quarnel::base {
namespace {

const SecretSchema* quarnelSchema() {
  // Two string attributes identify an item, as service and account do in a keychain.
  static const SecretSchema schema = {
      "org.quarnel.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Logs the failure's domain-level reason only; the error text never holds the secret.
void logSecretError(std::string_view what, GError* error) {
  std::string message = "[SecretStore] ";
  message += what;
  if (error && error->message) {
    message += ": ";
    message += error->message;
  }
  log(LogLevel::warn, LogTag::Auth, message);
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(SecretService* service) : service_(service) {}
  ~SecretServiceStore() override { g_object_unref(service_); }
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  std::optional<std::string> read(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(quarnelSchema(), nullptr, &error, "service", s.c_str(),
                                                "account", a.c_str(), nullptr);
    if (error) {
      logSecretError("read failed", error);
      g_error_free(error);
      return std::nullopt;
    }
    if (!secret) return std::nullopt;
    std::string value(secret);
    secret_password_free(secret);
    return value;
  }

  bool write(std::string_view service, std::string_view account, std::string_view secret) override {
    std::string s(service), a(account), v(secret), label = "Quarnel " + a + " (" + s + ")";
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(quarnelSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 v.c_str(), nullptr, &error, "service", s.c_str(), "account",
                                                 a.c_str(), nullptr);
    if (error) {
      logSecretError("write failed", error);
      g_error_free(error);
      return false;
    }
    return stored;
  }

  void remove(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* error = nullptr;
    secret_password_clear_sync(quarnelSchema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                               nullptr);
    if (error) {
      logSecretError("remove failed", error);
      g_error_free(error);
    }
  }

  bool persistsAcrossLaunches() const override { return true; }

 private:
  SecretService* service_;  // keeps the connection and its session open for our calls
};

class SessionOnlyStore final : public SecretStore {
 public:
  std::optional<std::string> read(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto found = items_.find({std::string(service), std::string(account)});
    if (found == items_.end()) return std::nullopt;
    return found->second;
  }
  bool write(std::string_view service, std::string_view account, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(account)}] = std::string(secret);
    return true;
  }
  void remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    items_.erase({std::string(service), std::string(account)});
  }
  bool persistsAcrossLaunches() const override { return false; }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace

std::unique_ptr<SecretStore> makeSecretServiceStore() {
  // Without a session bus GDBus would try to autolaunch one through X11; there is nothing to
  // find then, so ask only when a bus is announced.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION), nullptr, &error);
  if (error || !service) {
    if (error) g_error_free(error);
    if (service) g_object_unref(service);
    return nullptr;
  }
  // A bus without a keyring still hands out a proxy; only a real call tells whether anyone
  // answers.
  GError* probeError = nullptr;
  gchar* probe = secret_password_lookup_sync(quarnelSchema(), nullptr, &probeError, "service", "org.quarnel.probe",
                                             "account", "probe", nullptr);
  if (probe) secret_password_free(probe);
  if (probeError) {
    g_error_free(probeError);
    g_object_unref(service);
    return nullptr;
  }
  return std::make_unique<SecretServiceStore>(service);
}

std::unique_ptr<SecretStore> makeSessionOnlyStore() { return std::make_unique<SessionOnlyStore>(); }

std::unique_ptr<SecretStore> makeDefaultSecretStore() {
  if (auto store = makeSecretServiceStore()) return store;
  log(LogLevel::warn, LogTag::Auth, std::string("[SecretStore] ") + std::string(kSessionOnlySecretsNotice));
  return makeSessionOnlyStore();
}

}  // namespace quarnel::base
