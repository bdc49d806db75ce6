// The scale benchmark's workspaces, written through the product's own writers: a project of N
// tests of 20 steps (templates, suites, parameters), a run history of N runs (healing incidents
// and costs), N capture sessions of one test, N agent run requests, N schedule events. Each
// lives in a work folder of its own whose "data" folder is the application's data root.
#pragma once

#include <filesystem>
#include <string>

namespace quarnel::bench::scale {

inline constexpr const char* kProjectName = "Scale";
inline constexpr int kStepsPerTest = 20;
// The run history keeps this many runs per test: a history of N runs spreads over N / 100 tests.
inline constexpr int kRunsPerTest = 100;

// Points HOME and the XDG folders into `work`, so every product path lands there.
void useWorkFolder(const std::filesystem::path& work);
// The project folder of the series' one project.
std::filesystem::path projectFolder();

// Each writes its series' data for `n` into the current work folder.
void writeProject(int n);
void writeHistory(int n);
void writeCaptures(int n);
void writeAgentRequests(int n);
void writeScheduleEvents(int n);
void writeImportFiles(int n);

// The series' data that an operation reads, for the memory-against-data comparison.
std::filesystem::path seriesData(const std::string& series);

}  // namespace quarnel::bench::scale
