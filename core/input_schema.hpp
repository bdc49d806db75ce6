// The machine-readable contract of quarnel-mcp's "create_test" tool: a JSON Schema (draft
// 2020-12) of the tool's arguments, written for an AI agent, plus the per-type schemas and
// hints of the step types that exploration authors (tap, input, scroll, ...).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/any_codable.hpp"

namespace quarnel::core {

// One schema object: string keys to JSON-compatible values (strings, booleans, std::int64_t,
// double, AnyCodable::List, nested AnyCodable::Map). Wrap it in an AnyCodable to write it.
using SchemaNode = AnyCodable::Map;

// The full interaction schema of one individually authored step type and the prose guidance
// that goes with it.
class IndividualInteractionDescriptor {
 public:
  IndividualInteractionDescriptor(std::string name, std::string hint, SchemaNode paramsSchema)
      : name_(std::move(name)), hint_(std::move(hint)), paramsSchema_(std::move(paramsSchema)) {}

  const std::string& name() const { return name_; }  // the step type's wire name
  const std::string& hint() const { return hint_; }
  const SchemaNode& paramsSchema() const { return paramsSchema_; }

 private:
  std::string name_;
  std::string hint_;
  SchemaNode paramsSchema_;
};

// Every call builds the schema afresh from constants; nothing is cached, and nothing fails.
struct InputSchemaBuilder {
  // The tool's input schema: "$schema", "type", "required", "additionalProperties" and the
  // sixteen argument "properties". The "interactions" items are one of the composition step
  // types only (visualAssert, builtIn, delay, waitToLoad, runTest, reuseSteps, userDefined).
  static SchemaNode build();

  // tap, input, visualAssert, scroll, builtIn, delay, waitToLoad, drag, in that order; each
  // schema is the type's full definition without the conditional "children" member.
  static std::vector<IndividualInteractionDescriptor> individualInteractionDescriptors();
};

}  // namespace quarnel::core
