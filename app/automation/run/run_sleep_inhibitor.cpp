// logind's idle inhibitor over libdbus: one private connection per run, closed as soon as the
// descriptor is in hand; the descriptor alone keeps the inhibition.
#include "app/automation/run/run_sleep_inhibitor.hpp"

#include <unistd.h>

#include <cstdlib>

#include <dbus/dbus.h>

#include "base/log.hpp"

namespace quarnel::automation {
namespace {

// Bounds the wait for the answer to Inhibit, in milliseconds. Opening the connection and
// registering on the bus do not use it.
constexpr int kCallTimeoutMs = 5000;

// Sole owner of the descriptor: destroying the hold closes it and so ends the inhibition. Copying
// is ruled out because a second close could hit an unrelated file that had been given the same
// number.
class DescriptorHold final : public SleepInhibitor::Hold {
 public:
  explicit DescriptorHold(int descriptor) : descriptor_(descriptor) {}
  ~DescriptorHold() override { ::close(descriptor_); }
  DescriptorHold(const DescriptorHold&) = delete;
  DescriptorHold& operator=(const DescriptorHold&) = delete;

 private:
  int descriptor_;
};

// libdbus wants an error initialised before use and not yet set when it is passed to a call. One
// holder serves all the calls of begin() because each failure there skips the calls that would
// follow.
struct ErrorHolder {
  DBusError error;
  ErrorHolder() { dbus_error_init(&error); }
  ~ErrorHolder() { dbus_error_free(&error); }
  std::string text() const { return dbus_error_is_set(&error) ? std::string(error.message) : std::string("no reply"); }
};

std::string systemBusAddress() {
  // A variable that is set but empty counts as unset.
  if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); address && *address) return address;
  return "unix:path=/run/dbus/system_bus_socket";
}

void warn(const std::string& what) {
  base::log(base::LogLevel::warn, base::LogTag::Sleep, "RunSleepInhibitor", "idle sleep is not inhibited for the test run: " + what);
}

}  // namespace

std::unique_ptr<SleepInhibitor::Hold> LogindIdleInhibitor::begin(const std::string& reason) {
  const std::string address = options_.busAddress.empty() ? systemBusAddress() : options_.busAddress;
  ErrorHolder error;
  // Private, because a shared libdbus connection must not be closed by one of its users.
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error.error);
  if (!connection) {
    warn(error.text());
    return nullptr;
  }
  // With this on, libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  std::unique_ptr<Hold> hold;
  // The bus accepts no other call before the connection has registered.
  if (!dbus_bus_register(connection, &error.error)) {
    warn(error.text());
  } else if (DBusMessage* call =
                 dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "Inhibit")) {
    const char* what = "idle";
    const char* who = kWho;
    const char* why = reason.c_str();
    const char* mode = "block";
    // libdbus takes the address of each string pointer, hence the named locals, and copies the
    // text into the message.
    dbus_message_append_args(call, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING, &why,
                             DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kCallTimeoutMs, &error.error);
    dbus_message_unref(call);
    int descriptor = -1;
    if (!reply) {
      warn(error.text());
    } else if (!dbus_message_get_args(reply, &error.error, DBUS_TYPE_UNIX_FD, &descriptor, DBUS_TYPE_INVALID)) {
      warn("logind's answer held no descriptor: " + error.text());
    } else {
      // The descriptor read from the reply is a duplicate that belongs to the caller, so it
      // outlives the reply and the connection released below.
      hold = std::make_unique<DescriptorHold>(descriptor);
    }
    if (reply) dbus_message_unref(reply);
  }
  // A private connection has to be closed before its last reference is dropped.
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  return hold;
}

}  // namespace quarnel::automation
