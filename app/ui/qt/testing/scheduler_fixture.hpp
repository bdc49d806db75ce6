// The scheduler's screens over a real scheduler service for the window's tests and snapshots:
// the service serves the fixture window's open project, runs go through a scripted run
// preparation (a device always ready, a build that succeeds at once) to two scripted tests, and
// the progress overlay follows the one progress model the executor reports to. The editor's
// device list is a fixed stand-in: a booted simulator for iOS, a running phone and a stopped
// tablet AVD for Android.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "app/ui/qt/scheduler/scheduler_panels.hpp"

namespace quarnel::projects {
class ProjectManagerViewPresentation;
}

namespace quarnel::ui::qt::testing {

class SchedulerFixture : public QObject {
  Q_OBJECT
 public:
  SchedulerFixture(projects::ProjectManagerViewPresentation& presentation, const std::string& folder,
                   QObject* parent = nullptr);
  ~SchedulerFixture() override;

  SchedulerHost& host();
  SchedulerProgressPanel& progress();

  // Stores three events in the project's schedules file: "Nightly" (daily, passed, pinned to an
  // AVD that is gone), "Smoke on push" (on request, last run an infrastructure failure) and
  // "Weekly" (disabled).
  Q_INVOKABLE void seedEvents();
  Q_INVOKABLE QStringList storedEventNames() const;
  // The view names the scheduler reported as shown, oldest first.
  Q_INVOKABLE QStringList viewsShown() const;
  // The stored event's fields as JSON text, empty without one of that name.
  Q_INVOKABLE QString storedEvent(const QString& name) const;
  // The tests the window was asked to run, by name, oldest run first.
  Q_INVOKABLE QStringList ranTests() const;
  // The progress model as the executor leaves it in the build step, with build output.
  Q_INVOKABLE void showBuildInProgress();
  // Logs `count` more lines, "Step 1" onwards.
  Q_INVOKABLE void logProgressLines(int count);
  Q_INVOKABLE bool buildsCancelled() const;
  Q_INVOKABLE QStringList progressLog() const;
  Q_INVOKABLE bool progressPresented() const;

 private:
  struct Rig;
  std::unique_ptr<Rig> rig_;
};

}  // namespace quarnel::ui::qt::testing
