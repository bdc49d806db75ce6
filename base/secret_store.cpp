// The two secret stores. The Secret Service is reached through the module that holds libsecret
// (base/internal/secret_service.hpp), opened the first time a session bus is there to ask.
#include "base/secret_store.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/internal/secret_service.hpp"
#include "base/log.hpp"
#include "base/program_module.hpp"

#ifndef QUARNEL_SECRET_SERVICE_MODULE
#define QUARNEL_SECRET_SERVICE_MODULE ""
#endif

namespace quarnel::base {
namespace {

constexpr const char* kModuleFile = "libquarnel_secret_service.so";

// Opened the first time a Secret Service is looked for, then kept; none when it did not load,
// and the reason is logged once.
const QuarnelSecretServiceModule* secretServiceModule() {
  static const QuarnelSecretServiceModule* const functions = []() -> const QuarnelSecretServiceModule* {
    auto found = loadProgramModuleEntry(kModuleFile, QUARNEL_SECRET_SERVICE_MODULE, "quarnel_secret_service_module");
    if (!found.entry) {
      log(LogLevel::warn, LogTag::Auth,
          "SecretStore", std::string("Keeping the sign-in in the keyring needs ") + kModuleFile +
              " beside the program, with libsecret installed (libsecret-1-0)" + found.whyMissing() + ".");
      return nullptr;
    }
    return reinterpret_cast<decltype(&quarnel_secret_service_module)>(found.entry)();
  }();
  return functions;
}

// What one call of the module answered: the secret a lookup found, or the status of a failure.
struct Answer {
  QuarnelSecretServiceReply reply() {
    return {this, [](void* self, const char* text) { static_cast<Answer*>(self)->text = text; },
            [](void* self, int status) { static_cast<Answer*>(self)->status = status; }};
  }
  std::optional<std::string> text;
  int status = -1;  // a refusal that came without an error keeps -1
};

class SecretServiceStore final : public SecretStore {
 public:
  SecretServiceStore(const QuarnelSecretServiceModule& module, QuarnelSecretService* service)
      : module_(module), service_(service) {}
  ~SecretServiceStore() override { module_.close(service_); }
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  std::optional<std::string> read(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    Answer answer;
    if (!module_.lookup(service_, s.c_str(), a.c_str(), answer.reply())) return std::nullopt;
    return std::move(answer.text);
  }

  SecretWrite write(std::string_view service, std::string_view account, std::string_view secret) override {
    std::string s(service), a(account), v(secret), label = "Quarnel " + a + " (" + s + ")";
    Answer answer;
    if (module_.store(service_, s.c_str(), a.c_str(), label.c_str(), v.c_str(), answer.reply()) != 0) return {};
    return SecretWrite::refused(answer.status);
  }

  void remove(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    Answer answer;
    module_.clear(service_, s.c_str(), a.c_str(), answer.reply());
  }

  bool persistsAcrossLaunches() const override { return true; }

 private:
  const QuarnelSecretServiceModule& module_;
  QuarnelSecretService* service_;  // keeps the connection and its session open for our calls
};

class SessionOnlyStore final : public SecretStore {
 public:
  std::optional<std::string> read(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto found = items_.find({std::string(service), std::string(account)});
    if (found == items_.end()) return std::nullopt;
    return found->second;
  }
  SecretWrite write(std::string_view service, std::string_view account, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(account)}] = std::string(secret);
    return {};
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
  // find then, so ask only when a bus is announced (and load libsecret only then).
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return nullptr;
  const auto* module = secretServiceModule();
  if (!module) return nullptr;
  auto* service = module->open();
  if (!service) return nullptr;
  return std::make_unique<SecretServiceStore>(*module, service);
}

std::unique_ptr<SecretStore> makeSessionOnlyStore() { return std::make_unique<SessionOnlyStore>(); }

std::unique_ptr<SecretStore> makeDefaultSecretStore() {
  if (auto store = makeSecretServiceStore()) return store;
  log(LogLevel::warn, LogTag::Auth, "SecretStore", kSessionOnlySecretsNotice);
  return makeSessionOnlyStore();
}

}  // namespace quarnel::base
