// The launcher's own PNG decoder, and its skin bitmaps (PNG or BMP) from a folder, made into regions.

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"
#include "support/temp_folder.h"

namespace kestrune::fuzz {

std::vector<Seed> Seeds() {
    return {{"skin.png", LauncherPngSample()},
            {"skin.bmp", platform::EncodeImageFile(SampleImage(1), platform::ImageFileType::eBmp)}};
}

void Use(ByteSpan input) {
    static const TempFolder folder;
    const Bytes file(input.begin(), input.end());
    UseLauncherPng(file);
    for (const std::string_view name : {"skin.png", "skin.bmp"}) {
        folder.Write(name, file);
        UseLauncherBitmap(folder.GetEnginePath().append(name));
    }
}

}  // namespace kestrune::fuzz
