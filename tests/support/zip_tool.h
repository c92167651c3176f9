#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace kestrune {

// Paths and contents.
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// A zip file with the entries in that order, made by the `zip` program at its highest level.
[[nodiscard]] Bytes MakeZip(const ZipEntries& entries);

}  // namespace kestrune
