// The account panel's local-inference card over a real manager on a machine that passes the
// capability check (a 64-bit x86 machine of 64 GB), or one that does not (8 GB). Its engines
// look for a runtime on a closed loopback port and for the Claude tool through a shell that
// finds nothing, and the manifest is asked without a signed-in user, so every status answers at
// once and nothing leaves the machine.
#pragma once

#include <QObject>
#include <filesystem>
#include <memory>

namespace quarnel::base {
class Executor;
}
namespace quarnel::inference {
class LocalSupportManager;
}

namespace quarnel::ui::qt {
class LocalSupportCardModel;
}

namespace quarnel::ui::qt::testing {

class LocalSupportFixture : public QObject {
  Q_OBJECT
 public:
  LocalSupportFixture(const std::filesystem::path& root, bool eligible, QObject* parent = nullptr);
  ~LocalSupportFixture() override;

  LocalSupportCardModel& model() { return *model_; }

 private:
  std::shared_ptr<base::Executor> main_;
  std::shared_ptr<inference::LocalSupportManager> manager_;
  std::unique_ptr<LocalSupportCardModel> model_;
};

}  // namespace quarnel::ui::qt::testing
