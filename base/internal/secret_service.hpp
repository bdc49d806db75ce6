// The Secret Service through libsecret, in a module of its own (libquarnel_secret_service.so):
// libsecret and the GIO stack under it (about a dozen shared libraries) load when a session bus
// is there to ask, instead of at every start of the program. The module and the secret store
// share this header alone; its one entry hands out the module's functions.
#pragma once

extern "C" {

// How a call answers: `text` with the secret a lookup found (never kept by the module), `failed`
// with the store's status (its error code) when the call failed. Either may be called once, on
// the caller's thread.
struct QuarnelSecretServiceReply {
  void* context;
  void (*text)(void* context, const char* text);
  void (*failed)(void* context, int status);
};

struct QuarnelSecretService;

struct QuarnelSecretServiceModule {
  // The Secret Service on the session bus, once a real call was answered; null when none answers.
  QuarnelSecretService* (*open)();
  void (*close)(QuarnelSecretService* service);
  // One item per (service, account). Each returns 0 when the call failed (`failed` said why).
  int (*lookup)(QuarnelSecretService* service, const char* itemService, const char* account,
                QuarnelSecretServiceReply reply);
  int (*store)(QuarnelSecretService* service, const char* itemService, const char* account, const char* label,
               const char* secret, QuarnelSecretServiceReply reply);
  int (*clear)(QuarnelSecretService* service, const char* itemService, const char* account,
               QuarnelSecretServiceReply reply);
};

// The module's entry, resolved by this name.
const QuarnelSecretServiceModule* quarnel_secret_service_module();
}
