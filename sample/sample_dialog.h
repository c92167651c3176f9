// The sample's conversation, the traveller's with the innkeeper, a dialog resource written through the engine's
// serialiser.

#pragma once

#include <functional>
#include <string_view>

#include "meta/operation.h"

namespace kestrune {

// The game-logic key that the conversation sets when the innkeeper tells where the key of the crate is.
inline constexpr std::string_view kSampleKnowsOfKey = "Knows Of Key";
// The game-logic key that the game sets when the traveller picks the key up.
inline constexpr std::string_view kSampleHasKey = "Has Key";

// Writes "traveller.dlg" through the writer, which answers whether it wrote the file.
[[nodiscard]] bool WriteSampleDialog(const std::function<bool(std::string_view name, ValueRef value)>& write);

}  // namespace kestrune
