#include "audio/movie_capture_info.h"

#include "audio/audio_data.h"
#include "audio/movie_player.h"
#include "audio/sound.h"
#include "audio/sound_data.h"
#include "audio/voice_data.h"
#include "meta/describe.h"
#include "meta/typed/enumerations.h"
#include "resource/handle_types.h"
#include "scene/agent_modules.h"

namespace kestrune {

void Describe(TypeBuilder<MovieCaptureInfo::EnumCompressorType>& type) {
    using Type = MovieCaptureInfo;
    DescribeEnum(type, {{"Uncompressed", Type::eUncompressed},
                        {"CVID", Type::eCVID},
                        {"IV32", Type::eIV32},
                        {"MSVC", Type::eMSVC},
                        {"IV50", Type::eIV50}});
}

void Describe(TypeBuilder<MovieCaptureInfo>& type) {
    type.Member("mFPS", &MovieCaptureInfo::mFPS).Member("mCType", &MovieCaptureInfo::mCType);
    type.On(Meta::AddToPanel, Meta::DoNothing);
}

void RegisterAudioTypes() {
    RegisterTypes<SoundData, VoiceData, AudioData, MovieCaptureInfo, MoviePlayer, Sound>();
    AgentModules::SetSetup(AgentModules::kMoviePlayer, MoviePlayer::SetupAgent);
    AgentModules::SetDefaults(AgentModules::kMoviePlayer, MoviePlayer::FillDefaults);
}

}  // namespace kestrune
