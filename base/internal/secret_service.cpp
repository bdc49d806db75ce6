// The module's side of base/internal/secret_service.hpp: libsecret and GLib stay inside it.
#include "base/internal/secret_service.hpp"

#include <libsecret/secret.h>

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

// Hands the error's code to the caller and frees it; false when there was an error.
bool answered(GError* error, const QuarnelSecretServiceReply& reply) {
  if (!error) return true;
  if (reply.failed) reply.failed(reply.context, error->code);
  g_error_free(error);
  return false;
}

QuarnelSecretService* openService() {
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
  return reinterpret_cast<QuarnelSecretService*>(service);
}

// The service object keeps the connection and its session open for the calls.
void closeService(QuarnelSecretService* service) { g_object_unref(reinterpret_cast<SecretService*>(service)); }

int lookup(QuarnelSecretService*, const char* itemService, const char* account, QuarnelSecretServiceReply reply) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(quarnelSchema(), nullptr, &error, "service", itemService, "account",
                                              account, nullptr);
  if (!answered(error, reply)) return 0;
  if (secret) {
    if (reply.text) reply.text(reply.context, secret);
    secret_password_free(secret);
  }
  return 1;
}

int store(QuarnelSecretService*, const char* itemService, const char* account, const char* label, const char* secret,
          QuarnelSecretServiceReply reply) {
  GError* error = nullptr;
  gboolean stored = secret_password_store_sync(quarnelSchema(), SECRET_COLLECTION_DEFAULT, label, secret, nullptr,
                                               &error, "service", itemService, "account", account, nullptr);
  return answered(error, reply) && stored ? 1 : 0;
}

int clear(QuarnelSecretService*, const char* itemService, const char* account, QuarnelSecretServiceReply reply) {
  GError* error = nullptr;
  secret_password_clear_sync(quarnelSchema(), nullptr, &error, "service", itemService, "account", account, nullptr);
  return answered(error, reply) ? 1 : 0;
}

constexpr QuarnelSecretServiceModule kModule{openService, closeService, lookup, store, clear};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuarnelSecretServiceModule* quarnel_secret_service_module() {
  return &kModule;
}
