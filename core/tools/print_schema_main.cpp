// quarnel-print-schema: writes the create_test input schema, as the server publishes it, to
// standard output (pretty, keys sorted), so that tools outside C++ can check it. With
// --descriptors it writes the individual step types instead, as an array of {name, hint,
// paramsSchema}; with --contract, the authoring contract.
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
  const std::string_view usage = "usage: quarnel-print-schema [--descriptors | --contract]\n";
  std::string_view what = argc > 1 ? argv[1] : "";
  if (argc > 2 || (argc == 2 && what != "--descriptors" && what != "--contract")) {
    std::cerr << usage;
    return 2;
  }
  try {
    if (what == "--contract") {
      std::cout << core::AuthoringContract::fullMarkdown() << '\n';
    } else if (what == "--descriptors") {
      auto descriptors = nlohmann::json::array();
      for (const auto& descriptor : core::InputSchemaBuilder::individualInteractionDescriptors())
        descriptors.push_back({{"name", descriptor.name()},
                               {"hint", descriptor.hint()},
                               {"paramsSchema", core::AnyCodable(descriptor.paramsSchema()).toJson()}});
      std::cout << base::writeJson(descriptors, {.pretty = true}) << '\n';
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
