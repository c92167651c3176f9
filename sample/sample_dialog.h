// The sample's conversation with the traveller, a dialog resource written through the engine's serialiser.

#pragma once

#include <functional>
#include <string_view>

#include "meta/operation.h"

namespace kestrune {

// The game-logic key that the conversation sets when the traveller hands over the key of the crate.
inline constexpr std::string_view kSampleHasKey = "Has Key";

// Writes "traveller.dlg" through the writer, which answers whether it wrote the file.
[[nodiscard]] bool WriteSampleDialog(const std::function<bool(std::string_view name, ValueRef value)>& write);

}  // namespace kestrune
