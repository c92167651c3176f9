// The keys of "prefs.prop" that the renderer follows.

#pragma once

#include "core/symbol.h"

namespace kestrune {

inline constexpr Symbol kLightmapsOnly{"Lightmaps only"};
inline constexpr Symbol kBaseTextureOnly{"Base Texture only"};
inline constexpr Symbol kLowQualityRender{"Low Quality Render"};
inline constexpr Symbol kBackgroundColor{"Background Color"};
inline constexpr Symbol kFullscreenAntiAliasingQuality{"Fullscreen anti-aliasing quality"};
inline constexpr Symbol kUseNewRenderingSystem{"Use New Rendering System"};
inline constexpr Symbol kForceSoftwareVertexProcessing{"Force software vertex processing"};
inline constexpr Symbol kProgressiveMode{"Progressive Mode"};

}  // namespace kestrune
