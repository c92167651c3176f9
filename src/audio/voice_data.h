// A voice line: packets of the speech codec behind the members of its stream. Packet i starts at
// mPacketPositions[i] of the packet data and ends where the next one starts, the last at mAllPacketsSize.
// When mbEncrypted, every 64th packet longer than a cipher block has its whole blocks enciphered. One lock
// guards every voice, so that the streaming thread may read packets while the main thread works on another.

#pragma once

#include "audio/trailing_data.h"
#include "meta/containers/array.h"
#include "platform/sound_decoder.h"

namespace kestrune {

class HandleObjectInfo;

class VoiceData {
public:
    static constexpr int kEncipheredPacketInterval = 64;

    VoiceData() = default;
    VoiceData(const VoiceData& other);
    VoiceData& operator=(const VoiceData&) = delete;
    virtual ~VoiceData() = default;

    // Made in memory: the packets, as they will be stored.
    void SetPackets(const std::vector<Bytes>& packets);

    [[nodiscard]] int GetPacketCount() const { return mPacketPositions.GetSize(); }
    // Deciphered. False for a packet that cannot be read.
    bool ReadPacket(int index, std::vector<std::uint8_t>& packet) const;
    // Null, with the reason in platform::GetSoundError, when the codec cannot take the voice.
    [[nodiscard]] std::unique_ptr<platform::SoundDecoder> OpenDecoder() const;

    [[nodiscard]] TrailingData& GetPacketData() { return mPacketData; }
    [[nodiscard]] HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry; }
    void SetCacheEntry(HandleObjectInfo* entry) { mpCacheEntry = entry; }

    bool mbEncrypted = false;
    float mLength = 0.0f;
    int mAllPacketsSize = 0;
    int mPacketSamples = 0;
    int mSampleRate = 0;
    int mMode = 0;
    DArray<int> mPacketPositions;

private:
    friend MetaResult SerializeVoice(VoiceData& voice, MetaStream& stream);

    [[nodiscard]] bool HasValidPositions() const;

    TrailingData mPacketData;
    HandleObjectInfo* mpCacheEntry = nullptr;
};

// The lock of every voice. The same thread may take it again.
[[nodiscard]] std::recursive_mutex& GetVoiceLock();

KESTRUNE_REFLECT(class, VoiceData);

}  // namespace kestrune
