// A group of engine state and its copy for the views. The engine writes the group's fields on its
// strand; each write that changes the group posts the whole group to the main executor, where
// the views observe a base::Observable of it. Groups that cannot be compared (they hold images,
// grids, lists of labelled images) are wrapped in a Stamped value so that every write notifies.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::automation {

// Equal only to itself at the same write: an observable of it notifies on every write.
template <class T>
struct Stamped {
  T value{};
  std::uint64_t stamp = 0;
  bool operator==(const Stamped& other) const { return stamp == other.stamp; }
};

template <class T, bool kEveryWrite = false>
class Mirrored {
 public:
  using Published = std::conditional_t<kEveryWrite, Stamped<T>, T>;

  Mirrored(std::shared_ptr<base::Executor> main, T initial)
      : value_(initial), main_(std::move(main)), published_(std::make_shared<base::Observable<Published>>(wrap(initial, 0))) {}

  // Engine strand.
  const T& get() const { return value_; }
  // Engine strand. True when the write notifies (a change, or any write of an uncomparable
  // value).
  bool set(T value) {
    if constexpr (!kEveryWrite) {
      if (value == value_) return false;
    }
    value_ = std::move(value);
    publish();
    return true;
  }

  // Engine strand: one field of the group. True when the write notifies.
  template <class Field>
  bool set(Field T::*field, std::type_identity_t<Field> value) {
    if constexpr (!kEveryWrite) {
      if (value_.*field == value) return false;
    }
    value_.*field = std::move(value);
    publish();
    return true;
  }
  // Engine strand: several fields at once, told to the views as one write.
  template <class Edit>
  bool edit(Edit&& edit) {
    if constexpr (!kEveryWrite) {
      T next = value_;
      edit(next);
      if (next == value_) return false;
      value_ = std::move(next);
    } else {
      edit(value_);
    }
    publish();
    return true;
  }

  // Main executor only.
  base::Observable<Published>& observable() { return *published_; }

 private:
  void publish() {
    auto published = wrap(value_, ++stamp_);
    if (!main_) {
      published_->set(std::move(published));
      return;
    }
    main_->post(
        [target = published_, published = std::move(published)]() mutable { target->set(std::move(published)); });
  }
  static Published wrap(const T& value, std::uint64_t stamp) {
    if constexpr (kEveryWrite) {
      return Stamped<T>{value, stamp};
    } else {
      (void)stamp;
      return value;
    }
  }

  T value_;
  std::uint64_t stamp_ = 0;
  std::shared_ptr<base::Executor> main_;
  std::shared_ptr<base::Observable<Published>> published_;
};

// Engine state the views never see: the same writes, kept on the engine's strand only.
template <class T>
class Unmirrored {
 public:
  const T& get() const { return value_; }
  template <class Field>
  bool set(Field T::*field, std::type_identity_t<Field> value) {
    value_.*field = std::move(value);
    return true;
  }
  template <class Edit>
  bool edit(Edit&& edit) {
    edit(value_);
    return true;
  }

 private:
  T value_{};
};

}  // namespace quarnel::automation
