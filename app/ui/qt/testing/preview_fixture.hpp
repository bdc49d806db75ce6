// The device preview over the stand-in Android device for the window's tests and snapshots:
// a phone AVD whose emulator shows a sign-in screen with a button that leads to a welcome
// screen with a search field (its title leads back), a tablet AVD whose screen is landscape,
// and a fold AVD held by another instance ("Window B"); on iOS, the stand-in simctl's three
// simulators (one booted, one that Window B holds) and no physical device. Connecting boots the
// phone (or the tablet, or a simulator) and binds it through the one connection road; an
// emulator's screen then reaches the pane by screencap polling, and the pane's input reaches it
// through adb.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "app/ui/qt/preview/device_preview_model.hpp"

namespace quarnel::ui::qt::testing {

class PreviewFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString phoneAVD READ phoneAVD CONSTANT)
  Q_PROPERTY(QString stoppedAVD READ stoppedAVD CONSTANT)
  Q_PROPERTY(QString heldAVD READ heldAVD CONSTANT)
  Q_PROPERTY(QString bootedSimulator READ bootedSimulator CONSTANT)
  Q_PROPERTY(QString stoppedSimulator READ stoppedSimulator CONSTANT)
  Q_PROPERTY(QString heldSimulator READ heldSimulator CONSTANT)

 public:
  explicit PreviewFixture(QObject* parent = nullptr);
  ~PreviewFixture() override;

  DevicePreviewModel& model();
  QString phoneAVD() const;
  QString stoppedAVD() const;
  QString heldAVD() const;
  QString bootedSimulator() const;
  QString stoppedSimulator() const;
  QString heldSimulator() const;
  // The stand-in simctl's state of a simulator ("Booted", "Shutdown").
  Q_INVOKABLE QString simulatorState(const QString& udid) const;

  // The input commands the bound device (else the phone) received ("input tap 540 1200"),
  // oldest first.
  Q_INVOKABLE QStringList deviceInput() const;
  Q_INVOKABLE void clearDeviceInput();
  // The name of the screen the running device shows.
  Q_INVOKABLE QString deviceScreen() const;
  // The agent as the status panel reads it, and whether a reconnection is under way.
  Q_INVOKABLE void showAgentStatus(const QString& status, bool waitingForUnlock, bool reconnecting);
  // Whether the device agent the connection reaches (never started here) has been stopped.
  Q_INVOKABLE bool deviceAgentStopped() const;
  // A step runs with its focus region (normalised).
  Q_INVOKABLE void runStep(double x, double y, double width, double height);
  // An authoring session starts driving the device, or the last one ends.
  Q_INVOKABLE void startAuthoringSession();
  Q_INVOKABLE void endAuthoringSession();
  // A key held down on `item`'s window: one press, `repeats` auto-repeated presses, then the
  // release, as the window system sends them.
  Q_INVOKABLE void holdKey(QObject* item, int key, const QString& text, int repeats);
  // A run whose app nothing tells: the app under test is settled as before every run, and
  // the run counted once it may start. The entries the engine was given, in order.
  Q_INVOKABLE void startRunWithUnknownApp();
  Q_INVOKABLE int runsStarted() const;
  Q_INVOKABLE QStringList pushedApps() const;
  // The run's status line as the engine writes it; empty for none.
  Q_INVOKABLE void showRunAction(const QString& text);
  // Opens another project whose platform is `platform` ("iOS" or "android").
  Q_INVOKABLE void openProject(const QString& platform);
  // `count` more AVDs for the stand-in's list (stopped, held by no one), for the panel's
  // refresh to find; their names, in the order listed.
  Q_INVOKABLE QStringList defineMoreAVDs(int count);
  // Where the tests save the pane's pictures: $QUARNEL_PREVIEW_SNAPSHOTS, empty when unset.
  Q_INVOKABLE QString snapshotFolder() const;
  // Connects the running AVD as the quick-connect panel's button would.
  Q_INVOKABLE void connectRunning();
  // A touch on the device itself, past the pane (adb's own "input tap" at device pixels):
  // the device's screen has changed when it returns. False when no device runs.
  Q_INVOKABLE bool tapOnDevice(int x, int y);
  // The stand-in simctl's list replaced by `count` simulators, `booted` of them running,
  // and the pane's lists refreshed as its refresh button does.
  void showSimulators(int count, int booted);

 private:
  struct Rig;
  std::unique_ptr<Rig> rig_;
};

}  // namespace quarnel::ui::qt::testing
