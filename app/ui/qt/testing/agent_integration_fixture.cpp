/*
 * Gives a test the real integration service and its model over a private folder tree, so that
 * everything they look up lies below one folder. The constructor lays out the tree and then hands
 * its paths to the service; from there on the methods talk to the service only through files,
 * adding or removing executables, the helper link and files of the home.
 */
#include "app/ui/qt/testing/agent_integration_fixture.hpp"

#include <sys/stat.h>

#include "base/files.hpp"

namespace quarnel::ui::qt::testing {

namespace fs = std::filesystem;

namespace {

fs::path binFolder(const fs::path& folder) { return folder / "bin"; }
fs::path helperLink(const fs::path& folder) { return folder / "helper" / "quarnel-mcp"; }

}  // namespace

AgentIntegrationFixture::AgentIntegrationFixture(const fs::path& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
  fs::create_directories(folder_ / "home");
  fs::create_directories(binFolder(folder_));
  fs::create_directories(helperLink(folder_).parent_path());
  // The folders above come first: create_symlink makes no parent folders and throws when it fails.
  setHelperPresent(true);
  agent_bridge::CodingClientPlaces places;
  places.home = folder_ / "home";
  places.opt = folder_ / "opt";
  places.codexSystemPlaces = {binFolder(folder_) / "codex"};
  places.helperOverride = helperLink(folder_);
  service_ = std::make_unique<agent_bridge::AIIntegrationService>(std::move(places), main_, background_, clock_);
  model_ = std::make_unique<AgentIntegrationModel>(*service_);
}

AgentIntegrationFixture::~AgentIntegrationFixture() {
  // The model was built on a reference to the service, so it goes before the service does.
  model_.reset();
  // A run still under way ends before the service it reports to.
  background_.waitUntilIdle();
  service_.reset();
}

void AgentIntegrationFixture::install(const QString& command) {
  // Where the probes look: Codex in its system place, Claude Code in the user's bin folder,
  // Cursor as a per-user application.
  auto name = command.toStdString();
  // Any command other than the two named takes the last path. The first path is the same one the
  // constructor lists in codexSystemPlaces.
  auto tool = name == "codex"    ? binFolder(folder_) / name
              : name == "claude" ? folder_ / "home" / ".local" / "bin" / name
                                 : folder_ / "home" / "Applications" / "Cursor.AppImage";
  fs::create_directories(tool.parent_path());
  base::writeFileAtomically(tool, "#!/bin/sh\nexit 0\n");
  ::chmod(tool.c_str(), 0755);
}

void AgentIntegrationFixture::uninstallAll() {
  std::error_code ignored;
  fs::remove_all(binFolder(folder_), ignored);
  fs::remove_all(folder_ / "home" / ".local" / "bin", ignored);
  fs::remove_all(folder_ / "home" / "Applications", ignored);
  fs::create_directories(binFolder(folder_));
}

void AgentIntegrationFixture::writeHomeFile(const QString& relative, const QString& text) {
  auto file = folder_ / "home" / relative.toStdString();
  fs::create_directories(file.parent_path());
  base::writeFileAtomically(file, text.toStdString());
}

QString AgentIntegrationFixture::homeFile(const QString& relative) const {
  // A file that cannot be read gives "", the same as an empty one.
  return QString::fromStdString(base::readFile(folder_ / "home" / relative.toStdString()).value_or(""));
}

void AgentIntegrationFixture::setHelperPresent(bool present) {
  std::error_code ignored;
  // Removes the link, not the binary it points to. Without this a second call with true would
  // throw, because the name would be taken.
  fs::remove(helperLink(folder_), ignored);
  if (present) fs::create_symlink(QUARNEL_MCP_BINARY, helperLink(folder_));
}

}  // namespace quarnel::ui::qt::testing
