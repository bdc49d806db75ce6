// How a test lives on disk: a folder "test_<ID>" in the project folder holding the whole test
// as "metadata.json" and one "toolboxItem_<n>.json" per top-level step. The step files are the
// authority when reading. Writers go through the project file manager (lock, atomic replace,
// broadcast); the queued writer keeps every disk access of an ordinary save off the caller's
// thread, on one serial queue for the whole process.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/test.hpp"
#include "app/model/versioned_document.hpp"
#include "base/error.hpp"

namespace quarnel::projects {

class ProjectFileManager;
struct Project;

inline constexpr std::string_view kTestMetadataFileName = "metadata.json";
inline constexpr std::string_view kStepFilePrefix = "toolboxItem_";
inline constexpr std::string_view kStepFileSuffix = ".json";

// "<project>/test_<ID>" with the test's id in canonical upper-case form.
std::filesystem::path testFolderURL(const std::filesystem::path& projectFolder, const base::Uuid& testId);
// "toolboxItem_<n>.json".
std::string stepFileName(std::size_t position);

// The step number a file name carries: the first "toolboxItem_<digits>.json" anywhere in the
// name, its digits read as a decimal number that fits a signed 64-bit integer; else nothing.
std::optional<std::int64_t> stepFileNumber(std::string_view fileName);

// A failure of one test folder that names its own cause (domain "ProjectManagerViewModel").
class TestFolderError : public Error {
 public:
  static constexpr std::string_view kDomain = "ProjectManagerViewModel";
  TestFolderError(int code, const std::string& description) : Error(description), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// What reading one folder gave: exactly one of test, tooNewError and otherError is set.
struct TestLoadOutcome {
  std::filesystem::path folder;
  model::TestPtr test;
  std::optional<model::TooNewSchemaError> tooNewError;
  std::exception_ptr otherError;

  std::string otherErrorDescription() const;
};

// The top-level steps of a folder from its step files, in step-number order (files without a
// number last, ties in listing order). Throws the first listing, read or decoding failure.
model::ToolboxItems loadToolboxItems(const std::filesystem::path& testFolder);

// Reads one test folder; never throws. Safe to run for many folders at once. The steps the
// test document carries are only checked as JSON: the step files replace them.
TestLoadOutcome loadTestFolder(const std::filesystem::path& testFolder);

// A test that could not be stored; the description names the test and the cause.
class TestSaveError : public Error {
 public:
  using Error::Error;
};

// Writes the whole folder on the calling thread, replacing it as a whole: a reader, or a kill
// at any moment, finds the old test or the new one, never a mix of their step files. Throws
// TestSaveError; the folder on disk is then the old one.
void writeTestFolder(const model::Test& test, const std::filesystem::path& projectFolder,
                     const ProjectFileManager& files);

namespace AsyncTestFolderWriter {

// The snapshot of one test ready to be written; the queue never touches the Test itself.
struct Package {
  std::string testNameForLog;
  std::string testFolderPath;
  std::string metadataJSON;
  std::vector<std::pair<std::string, std::string>> toolboxRows;  // file name, bytes
};

// The label of the serial queue that carries all queued test-folder writes.
inline constexpr std::string_view kQueueLabel = "app.quarnel.projects.asyncTestFolderWrite";

// Throws the encoder's error (core::EncodingError); nothing is written.
Package makePackage(const model::Test& test, const std::filesystem::path& projectFolder);

// Writes a package; throws the first failure. Runs on the writer queue.
void write(const Package& package, const ProjectFileManager& files);

// Sets the test's index to `index`, snapshots it on the caller's thread and queues the write.
// A test that cannot be encoded is written at once by writeTestFolder instead. A failed queued
// write is logged with the test's name and not retried. Never throws.
void enqueueWrite(model::Test& test, std::int64_t index, const Project& project, const ProjectFileManager& files);

// Blocks until every write queued before the call has finished (shutdown, tools, tests).
void waitUntilIdle();

}  // namespace AsyncTestFolderWriter

}  // namespace quarnel::projects
