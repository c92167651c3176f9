#pragma once

#include "audio/voice_data.h"
#include "support/media_files.h"

namespace kestrune {

// A voice of a 300 Hz tone: wide band at 16 kHz, one codec frame a packet.
inline VoiceData MakeToneVoice(double seconds) {
    const VoicePackets packets = EncodeVoicePackets(MakeTone(300.0, seconds, 16000), 1, 1);
    VoiceData voice;
    voice.mMode = 1;
    voice.mSampleRate = 16000;
    voice.mPacketSamples = packets.mPacketSamples;
    voice.mLength = static_cast<float>(seconds);
    voice.SetPackets(packets.mPackets);
    return voice;
}

}  // namespace kestrune
