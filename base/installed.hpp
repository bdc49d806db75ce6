// The process-wide instance of a service, as the composition root installs it. A few services
// keep a `shared()` accessor for code that has no other way to reach them; the accessor reads
// this slot, and reading it before the application installed an instance is a programming
// error that fails loudly instead of quietly making a default with real collaborators.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/error.hpp"

namespace quarnel {

// "X.shared used before the application installed it".
class NotInstalledError : public Error {
 public:
  explicit NotInstalledError(const std::string& service)
      : Error(service + ".shared used before the application installed it") {}
};

namespace base {

// One slot; `T` is the service type, `name` the service's name in the error.
template <class T>
class Installed {
 public:
  explicit Installed(const char* name) : name_(name) {}

  // Throws NotInstalledError when nothing is installed.
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    if (!instance_) throw NotInstalledError(name_);
    return instance_;
  }
  // Replaces the installed instance; nullptr uninstalls it. Returns the previous one.
  std::shared_ptr<T> install(std::shared_ptr<T> instance) {
    std::lock_guard lock(mutex_);
    std::swap(instance_, instance);
    return instance;
  }
  // Installs an instance the caller keeps alive for as long as it stays installed; nullptr
  // uninstalls.
  void installUnowned(T* instance) { install(instance ? std::shared_ptr<T>(std::shared_ptr<T>{}, instance) : nullptr); }
  // The installed instance, for accessors that hand out a reference.
  T& reference() const { return *get(); }

 private:
  const char* name_;
  mutable std::mutex mutex_;
  std::shared_ptr<T> instance_;
};

}  // namespace base
}  // namespace quarnel
