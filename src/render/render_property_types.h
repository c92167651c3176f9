// The value types of render-object properties: each gives one integer a type of its own.

#pragma once

#include "meta/declare.h"
#include "scene/lights.h"

namespace kestrune {

struct TextAlignmentType {
    // Bits of mAlignmentType.
    enum : int {
        kNone = 0,
        kLeftJustified = 1,
        kCentered = 2,
        kRightJustified = 4,
        kTop = 8,
        kMiddle = 16,
        kBottom = 32
    };

    int mAlignmentType = kNone;
};

// A depth comparison of the render device; a new one passes nearer or equal depths.
struct ZTestFunction {
    int mZTestType = 3;
};

struct CameraFacingTypes {
    int mCameraFacingType = 0;
};

KESTRUNE_REFLECT(class, TextAlignmentType);
KESTRUNE_REFLECT(class, ZTestFunction);
KESTRUNE_REFLECT(class, CameraFacingTypes);

// After RegisterPropertyTypes.
void RegisterRenderTypes();

}  // namespace kestrune
