/*
 * Serves written guidance from the authoring contract, either for one interaction type or in full.
 * It needs no environment, writes no request and starts nothing, so a call has no effect beyond
 * its answer.
 */
#include "core/authoring_contract.hpp"
#include "core/step_vocabulary.hpp"
#include "mcp/internal/tool_support.hpp"

namespace quarnel::mcp {

using nlohmann::json;

std::shared_ptr<const MCPTool> makeListInteractionTypesTool() {
  return std::make_shared<BasicTool>(
      "list_interaction_types",
      "OPTIONAL: Returns prose guidance on Quarnel interaction types and parameters. The machine-readable JSON "
      "Schema is already in create_test.inputSchema — agents rarely need this tool. Use it only for edge-case "
      "guidance (e.g. when to pick 'regionOfInterest: top20' vs 'content', when to enable memoryEnabled, or to "
      "understand the openApplication/terminateApplication bookend convention).",
      [] {
        json names = json::array();
        // The choices come from the enumeration itself, so a type that allCases reports appears in
        // the schema without an edit here.
        for (auto type : core::allCases<core::InteractionType>()) names.push_back(std::string(core::rawValue(type)));
        return json{{"type", "object"},
                    {"properties",
                     {{"type",
                       {{"type", "string"},
                        {"enum", names},
                        {"description", "Optional. If provided, returns guidance for just this one interaction type."}}}}},
                    {"additionalProperties", false}};
      },
      [](const json* arguments) {
        auto requested = stringMember(argumentsObject(arguments), "type");
        if (requested) {
          // An unknown name is not an error: it falls through to the full text, just as a missing
          // one does. A known type without guidance yields only its heading.
          if (auto type = core::interactionTypeFromWire(*requested)) {
            std::string text = "## " + std::string(core::rawValue(*type)) + "\n\n" +
                               core::AuthoringContract::guidance(*type).value_or("");
            return ToolsCallResult::text(text);
          }
        }
        return ToolsCallResult::text(core::AuthoringContract::fullMarkdown());
      });
}

}  // namespace quarnel::mcp
