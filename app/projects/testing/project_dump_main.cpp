// Opens a project folder in a process of its own and prints what it read: the record's name,
// then each test's stored form in project order, one per line. Lets tests check that what one
// process saved another reads back equal.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/projects/project.hpp"
#include "app/projects/test_folder.hpp"
#include "base/files.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace quarnel;
  if (argc != 2) {
    std::cerr << "usage: project_dump <project folder>\n";
    return 2;
  }
  fs::path folder = argv[1];
  auto record = projects::Project::decode(base::readFile(folder / "metadata.json").value_or(""));
  std::vector<model::TestPtr> tests;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with("test_")) continue;
    auto outcome = projects::loadTestFolder(entry.path());
    if (outcome.test) tests.push_back(outcome.test);
    if (outcome.tooNewError) std::cout << "too new: " << entry.path().filename().string() << "\n";
  }
  std::stable_sort(tests.begin(), tests.end(), [](const auto& a, const auto& b) { return a->index() < b->index(); });
  std::cout << record.name << "\n";
  for (const auto& test : tests) std::cout << test->encoded() << "\n";
  std::cout << "end\n";
  return 0;
}
