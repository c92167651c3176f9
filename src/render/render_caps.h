// What the renderer can do and what it is set to. The renderer fills this in when it starts; until then, and
// without a window, it holds what a device without the newer shader features would report.

#pragma once

#include "core/math/matrix.h"
#include "platform/image.h"

namespace kestrune {

struct RenderCaps {
    // The "Use New Rendering System" setting, and whether the device can follow it.
    bool mbUseNewRenderingSystem = false;
    bool mbNewRenderingSupported = false;
    // The device lacks what the full shader set needs, or the "Low Quality Render" setting is on.
    bool mbForcedLowQuality = false;
    bool mbLowQualityRender = false;
    // X8R8G8B8 means that there is no bump-environment mapping.
    platform::PixelFormat mBumpEnvFormat = platform::PixelFormat::eX8R8G8B8;
    // Three matrices that the renderer hands every mesh shader.
    Matrix4 mExtraMatrices[3];

    [[nodiscard]] bool IsNewRenderingSystem() const {
        return mbUseNewRenderingSystem && mbNewRenderingSupported;
    }
    [[nodiscard]] bool IsLowQuality() const { return mbForcedLowQuality || mbLowQualityRender; }
};

[[nodiscard]] RenderCaps& GetRenderCaps();

}  // namespace kestrune
