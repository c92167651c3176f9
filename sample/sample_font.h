// The sample's font: DejaVu Sans rendered at build time into one page of white glyphs whose alpha is their
// coverage. Every glyph's cell is its advance wide and the line high, with the glyph on the baseline inside,
// so that a text lays out as the font was designed. Latin-1, with '?' standing in for what is missing.

#pragma once

#include <optional>
#include <string>

#include "render/assets/font.h"

namespace kestrune {

// None, with a line on standard error, when the file cannot be read.
[[nodiscard]] std::optional<Font> RenderSampleFont(const std::string& fontFile, int pixelHeight);

}  // namespace kestrune
