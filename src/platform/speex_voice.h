// Voice lines as packets of the speech codec, decoded with perceptual enhancement on. The packets come one at
// a time from their owner, who knows where each lies; a packet that cannot be had or decoded plays as silence
// of its length, so one bad packet never ends a line early.

#pragma once

#include <vector>

#include "platform/sound_decoder.h"

namespace kestrune::platform {

class PacketSource {
public:
    virtual ~PacketSource() = default;

    [[nodiscard]] virtual int GetPacketCount() const = 0;
    // False when the packet cannot be read; the buffer is then of no use.
    virtual bool ReadPacket(int index, std::vector<std::uint8_t>& packet) = 0;
};

struct VoiceFormat {
    int mMode = 0;  // 0 narrow band (8 kHz), 1 wide band (16 kHz), 2 ultra-wide band (32 kHz).
    int mSampleRate = 0;
    int mPacketSamples = 0;  // A whole number of the mode's frames.
};

// Mono. Null, with GetSoundError set, for a mode, rate or packet size that the codec cannot take.
[[nodiscard]] std::unique_ptr<SoundDecoder> OpenSpeexVoice(std::unique_ptr<PacketSource> packets,
                                                           const VoiceFormat& format);

}  // namespace kestrune::platform
