// The preference keys that the engine follows, and the other keys of "prefs.prop" that it reads.

#pragma once

#include "core/symbol.h"

namespace kestrune {

inline constexpr Symbol kVolumeMaster{"Volume Master"};
inline constexpr Symbol kVolumeMusic{"Volume Music"};
inline constexpr Symbol kVolumeSound{"Volume Sound"};
inline constexpr Symbol kVolumeVoice{"Volume Voice"};
inline constexpr Symbol kVolumeAmbient{"Volume Ambient"};
inline constexpr Symbol kCompressAnimations{"Compress Animations"};
inline constexpr Symbol kEncryptMetaStreams{"Encrypt MetaStreams"};
inline constexpr Symbol kTimedTextMinSeconds{"Timed Text Min Seconds"};
inline constexpr Symbol kTimedTextSecondsPerLetter{"Timed Text Seconds Per Letter"};
inline constexpr Symbol kUsageLaunchCount{"Usage Launch Count"};
inline constexpr Symbol kUsageShutdownCount{"Usage Shutdown Count"};
inline constexpr Symbol kUsageSessionExecutionTime{"Usage Session Execution Time"};
inline constexpr Symbol kUsageTotalExecutionTime{"Usage Total Execution Time"};
inline constexpr Symbol kChoreAgentGroupFilterIncludesNonskeleton{
    "Chore Agent Group Filter Includes Nonskeleton"};
inline constexpr Symbol kOpenLocalizations{"Open Localizations"};
inline constexpr Symbol kGameLanguageDatabase{"Game Language Database"};
inline constexpr Symbol kSystemLanguage{"System Language"};
inline constexpr Symbol kStripDirectorsComments{"Strip director's comments"};
inline constexpr Symbol kDefaultGameLogicProperties{"Default Game Logic Properties"};
inline constexpr Symbol kLUASystemFile{"LUA System File"};
inline constexpr Symbol kEnableSubtitles{"Enable Subtitles"};
inline constexpr Symbol kQuantizeFPS{"Quantize FPS"};
inline constexpr Symbol kQuantizeNoise{"Quantize Noise"};
inline constexpr Symbol kSQLUseOnlyLocalDatabase{"SQL Use Only Local Database"};
inline constexpr Symbol kCurrentProject{"Current Project"};
inline constexpr Symbol kProjectScript{"Project Script"};
inline constexpr Symbol kWindowed{"Windowed"};
inline constexpr Symbol kFullscreenSize{"Fullscreen Size"};
inline constexpr Symbol kGameWindowPosition{"Game Window Position"};
inline constexpr Symbol kWindowSize{"Window Size"};
inline constexpr Symbol kGameWindowName{"Game Window Name"};
// The renderer's.
inline constexpr Symbol kLightmapsOnly{"Lightmaps only"};
inline constexpr Symbol kBaseTextureOnly{"Base Texture only"};
inline constexpr Symbol kLowQualityRender{"Low Quality Render"};
inline constexpr Symbol kBackgroundColor{"Background Color"};
inline constexpr Symbol kFullscreenAntiAliasingQuality{"Fullscreen anti-aliasing quality"};
inline constexpr Symbol kUseNewRenderingSystem{"Use New Rendering System"};
inline constexpr Symbol kForceSoftwareVertexProcessing{"Force software vertex processing"};
inline constexpr Symbol kProgressiveMode{"Progressive Mode"};

}  // namespace kestrune
