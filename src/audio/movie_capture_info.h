// The settings of a movie capture: frames per second and the compressor.

#pragma once

#include "meta/enum.h"

namespace kestrune {

struct MovieCaptureInfo {
    enum CompressorType : int { eUncompressed = 1, eCVID = 2, eIV32 = 3, eMSVC = 4, eIV50 = 5 };
    struct EnumCompressorType : Enum<CompressorType> {};

    int mFPS = 30;
    EnumCompressorType mCType{eUncompressed};
};

KESTRUNE_REFLECT(class, MovieCaptureInfo);
KESTRUNE_REFLECT(struct, MovieCaptureInfo::EnumCompressorType);

}  // namespace kestrune
