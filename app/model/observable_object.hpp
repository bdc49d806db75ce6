// The observable base of the step model's objects: every stored field is a base::Observable,
// and the object as a whole tells its subscribers when any of its fields changed, so an editor
// can redraw a tile without subscribing field by field.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "base/observable.hpp"

namespace quarnel::model {

class ObservableObject {
 public:
  ObservableObject() = default;
  ObservableObject(const ObservableObject&) = delete;
  ObservableObject& operator=(const ObservableObject&) = delete;
  virtual ~ObservableObject() = default;

  // Called once after each change of any published field; an assignment of the value a field
  // already holds is no change and notifies nothing.
  [[nodiscard]] base::Subscription subscribeToChanges(std::function<void()> callback) {
    return changes_.subscribe([callback = std::move(callback)](const std::uint64_t&) { callback(); });
  }

 protected:
  // Stores `value` in `field`; returns whether it changed (and was announced).
  template <class T>
  bool publish(base::Observable<T>& field, T value) {
    if (!field.set(std::move(value))) return false;
    changes_.set(changes_.value() + 1);
    return true;
  }

 private:
  base::Observable<std::uint64_t> changes_{0};
};

}  // namespace quarnel::model

// A published field `name` of type Type: `name()` reads it, `setter(value)` publishes a change,
// `name##Observable()` subscribes to it alone. Leaves the class in its public section.
#define QUARNEL_PUBLISHED_FIELD(Type, name, setter)                         \
 public:                                                                     \
  const Type& name() const { return name##_.value(); }                       \
  quarnel::base::Observable<Type>& name##Observable() { return name##_; }    \
  void setter(Type value) { publish(name##_, std::move(value)); }            \
                                                                             \
 private:                                                                    \
  quarnel::base::Observable<Type> name##_;                                   \
                                                                             \
 public:

// As QUARNEL_PUBLISHED_FIELD, for a field whose setter the class writes itself (it runs a
// change rule); the class assigns the storage `name##_` through publish().
#define QUARNEL_PUBLISHED_FIELD_WITH_RULE(Type, name)                       \
 public:                                                                     \
  const Type& name() const { return name##_.value(); }                       \
  quarnel::base::Observable<Type>& name##Observable() { return name##_; }    \
                                                                             \
 private:                                                                    \
  quarnel::base::Observable<Type> name##_;                                   \
                                                                             \
 public:
