// quarnel-print-schema: writes the create_test input schema, as the server publishes it, to
// standard output (pretty, keys sorted), so that tools outside C++ can check it; with
// --contract it writes the authoring contract instead.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "core/any_codable.hpp"
#include "core/authoring_contract.hpp"
#include "core/input_schema.hpp"

int main(int argc, char** argv) {
  using namespace quarnel;
  const std::string_view usage = "usage: quarnel-print-schema [--contract]\n";
  bool contract = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--contract") {
      contract = true;
    } else {
      std::cerr << usage;
      return 2;
    }
  }
  try {
    if (contract) {
      std::cout << core::AuthoringContract::fullMarkdown() << '\n';
    } else {
      auto schema = core::AnyCodable(core::InputSchemaBuilder::build()).toJson();
      std::cout << base::writeJson(schema, {.pretty = true}) << '\n';
    }
  } catch (const std::exception& error) {
    std::cerr << "quarnel-print-schema: " << error.what() << '\n';
    return 1;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "quarnel-print-schema: could not write to standard output\n";
    return 1;
  }
  return 0;
}
