// One field of engine state and its copy for the views. The engine writes the field on its
// strand; each write that changes it is posted to the main executor, where the views observe
// a base::Observable of the same value. Values that cannot be compared (images, grids, lists of
// labelled images) are wrapped in a Stamped value so that every write notifies.
#pragma once

#include <cstdint>
#include <memory>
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
    auto published = wrap(value_, ++stamp_);
    if (!main_) {
      published_->set(std::move(published));
      return true;
    }
    main_->post([target = published_, published = std::move(published)]() mutable { target->set(std::move(published)); });
    return true;
  }

  // Main executor only.
  base::Observable<Published>& observable() { return *published_; }

 private:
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

}  // namespace quarnel::automation
