// Feeds arbitrary bytes to the test and step document loader. Neither may crash; a document
// that loads must save, and what it saves must load again and save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/versioned_document.hpp"
#include "base/error.hpp"

namespace {

template <class T>
void roundTrip(std::string_view bytes) {
  const auto& loader = quarnel::model::MigrationLoader::shared();
  std::string saved;
  try {
    saved = loader.decodeVersionedDocument<T>(bytes)->encoded();
  } catch (const quarnel::Error&) {
    return;  // refused with a typed error: the loader's contract
  }
  std::string again = loader.decodeVersionedDocument<T>(saved)->encoded();
  if (again != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  roundTrip<quarnel::model::Test>(bytes);
  roundTrip<quarnel::model::ToolboxItem>(bytes);
  return 0;
}
