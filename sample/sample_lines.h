// The sample's spoken lines, one language database for each of its languages, written through the engine's
// serialisers.

#pragma once

#include <functional>
#include <string_view>

#include "meta/operation.h"

namespace kestrune {

// Writes "english.langdb" and "german.langdb" through the writer, which answers whether it wrote the file.
[[nodiscard]] bool WriteSampleLines(const std::function<bool(std::string_view name, ValueRef value)>& write);

}  // namespace kestrune
