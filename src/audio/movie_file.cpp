#include "audio/movie_file.h"

#include "audio/file_source.h"
#include "core/console.h"

namespace kestrune {

std::unique_ptr<platform::MovieDecoder> OpenMovieFile(std::string_view name) {
    std::unique_ptr<platform::DataSource> source = OpenFileSource(name);
    if (!source) {
        Log("Unable to play the movie \"{}\": the file is missing.\n", name);
        return nullptr;
    }
    std::unique_ptr<platform::MovieDecoder> movie = platform::MovieDecoder::Open(std::move(source));
    if (!movie) Log("Unable to play the movie \"{}\": {}\n", name, platform::GetMovieError());
    return movie;
}

}  // namespace kestrune
