#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace kestrune {

// Paths and contents.
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// A zip file with the entries in that order, made by the `zip` program at that level: 9 its highest, 0 every
// entry stored as it is.
[[nodiscard]] Bytes MakeZip(const ZipEntries& entries, int level = 9);

}  // namespace kestrune
