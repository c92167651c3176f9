// Movies read through the engine's files, so that a movie in an archive plays like a loose one.

#pragma once

#include "platform/movie_decoder.h"

namespace kestrune {

// Null, with one console line that names the file, for a movie that is missing or cannot be decoded.
[[nodiscard]] std::unique_ptr<platform::MovieDecoder> OpenMovieFile(std::string_view name);

}  // namespace kestrune
