// The stop key (Escape) as the program's own windows see it, told to the run's key state: a
// press, its release, and the keyboard going to another program (no release comes then). The
// events go on to the windows unchanged: Escape still closes sheets and cancels drags.
#pragma once

#include <QObject>
#include <memory>

#include "base/held_key.hpp"

namespace quarnel::ui::qt {

class WindowStopKey final : public QObject {
 public:
  // Watches every window of the application; made after the QGuiApplication.
  explicit WindowStopKey(std::shared_ptr<base::WindowKeyState> keys);
  ~WindowStopKey() override;

  const std::shared_ptr<base::WindowKeyState>& keys() const { return keys_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::shared_ptr<base::WindowKeyState> keys_;
};

}  // namespace quarnel::ui::qt
