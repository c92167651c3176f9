#include "audio/voice_data.h"

#include <algorithm>

#include "core/blowfish.h"
#include "meta/describe.h"
#include "platform/speex_voice.h"
#include "resource/handle_object_info.h"

namespace kestrune {
namespace {

constexpr std::size_t kCipherBlock = 8;

// Holds the voice, so that a line that is played on holds its packets.
class VoicePackets final : public platform::PacketSource {
public:
    explicit VoicePackets(std::shared_ptr<const VoiceData> voice) : mpVoice(std::move(voice)) {}

    [[nodiscard]] int GetPacketCount() const override { return mpVoice->GetPacketCount(); }
    bool ReadPacket(int index, std::vector<std::uint8_t>& packet) override {
        return mpVoice->ReadPacket(index, packet);
    }

private:
    std::shared_ptr<const VoiceData> mpVoice;
};

// A codec frame takes five bits at the least and gives 640 samples at the most, so a packet can hold no more
// than this; a stored count beyond it would make room for samples that are not there. A voice of no length
// has no packet to make room for.
bool HoldsItsSamples(const VoiceData& voice) {
    if (voice.GetPacketCount() == 0) return voice.mPacketSamples >= 0;
    int largest = 0;
    for (int i = 0; i < voice.GetPacketCount(); ++i) {
        const int end =
            i + 1 < voice.GetPacketCount() ? voice.mPacketPositions[i + 1] : voice.mAllPacketsSize;
        largest = std::max(largest, end - voice.mPacketPositions[i]);
    }
    return voice.mPacketSamples >= 0 && voice.mPacketSamples <= (std::int64_t{largest} * 8 / 5 + 1) * 640;
}

}  // namespace

std::recursive_mutex& GetVoiceLock() {
    static std::recursive_mutex lock;
    return lock;
}

VoiceData::VoiceData(const VoiceData& other)
    : mbEncrypted(other.mbEncrypted),
      mLength(other.mLength),
      mAllPacketsSize(other.mAllPacketsSize),
      mPacketSamples(other.mPacketSamples),
      mSampleRate(other.mSampleRate),
      mMode(other.mMode),
      mPacketPositions(other.mPacketPositions),
      mPacketData(other.mPacketData) {}

void VoiceData::SetPackets(const std::vector<Bytes>& packets) {
    const std::scoped_lock lock(GetVoiceLock());
    Bytes data;
    mPacketPositions = DArray<int>();
    for (const Bytes& packet : packets) {
        mPacketPositions.Append(static_cast<int>(data.size()));
        data.insert(data.end(), packet.begin(), packet.end());
    }
    mAllPacketsSize = static_cast<int>(data.size());
    mPacketData.SetBytes(std::move(data));
}

bool VoiceData::HasValidPositions() const {
    int previous = 0;
    for (const int position : mPacketPositions) {
        if (position < previous || position > mAllPacketsSize) return false;
        previous = position;
    }
    return mAllPacketsSize >= 0;
}

bool VoiceData::ReadPacket(int index, std::vector<std::uint8_t>& packet) const {
    const std::scoped_lock lock(GetVoiceLock());
    if (!mPacketPositions.IsValidIndex(index)) return false;
    const int start = mPacketPositions[index];
    const int end = index + 1 < GetPacketCount() ? mPacketPositions[index + 1] : mAllPacketsSize;
    if (start < 0 || end < start || end > mAllPacketsSize) return false;
    packet.resize(static_cast<std::size_t>(end - start));
    if (!mPacketData.ReadAt(start, packet)) return false;
    if (mbEncrypted && index % kEncipheredPacketInterval == 0 && packet.size() > kCipherBlock)
        GetEngineCipher().Decrypt(std::span(packet).first(packet.size() / kCipherBlock * kCipherBlock));
    return true;
}

std::unique_ptr<platform::SoundDecoder> VoiceData::OpenDecoder() const {
    auto copy = std::make_shared<const VoiceData>(*this);
    // A long voice is decoded on the streaming thread, which must not ask the file system; a copy that found
    // no file of its own, as when a zip has lent all its readers, would ask it at each packet.
    if (copy->mPacketData.NeedsFileSystem()) {
        platform::SetSoundError("The voice's file cannot be opened.");
        return nullptr;
    }
    return platform::OpenSpeexVoice(
        std::make_unique<VoicePackets>(std::move(copy)),
        {.mMode = mMode, .mSampleRate = mSampleRate, .mPacketSamples = mPacketSamples});
}

MetaResult SerializeVoice(VoiceData& voice, MetaStream& stream) {
    const std::scoped_lock lock(GetVoiceLock());
    if (stream.IsWriting()) stream.SetPlainForm();
    // An array that is read adds to what it holds, and these positions must be the file's alone.
    if (stream.IsReading()) voice.mPacketPositions.ClearElements();
    const MetaResult result = Meta::Serialize.Default(voice, stream);
    if (stream.IsReading()) {
        if (stream.Require(voice.HasValidPositions(), "A voice packet lies outside the packet data.") &&
            stream.Require(HoldsItsSamples(voice), "A voice packet claims more samples than it can hold."))
            voice.mPacketData.Keep(stream, voice.mAllPacketsSize);
    } else {
        voice.mPacketData.Write(stream);
    }
    return stream.HasFailed() ? MetaResult::eFailed : result;
}

void Describe(TypeBuilder<VoiceData>& type) {
    type.Member("mbEncrypted", &VoiceData::mbEncrypted)
        .Member("mLength", &VoiceData::mLength)
        .Member("mAllPacketsSize", &VoiceData::mAllPacketsSize)
        .Member("mPacketSamples", &VoiceData::mPacketSamples)
        .Member("mSampleRate", &VoiceData::mSampleRate)
        .Member("mMode", &VoiceData::mMode)
        .Member("mPacketPositions", &VoiceData::mPacketPositions);
    type.On(Meta::Serialize, SerializeVoice)
        .On(Meta::GetLength,
            [](VoiceData& voice, float& length) {
                const std::scoped_lock lock(GetVoiceLock());
                length = voice.mLength;
            })
        .On(Meta::PrepareToArchive, Meta::DoNothing)
        .On(Meta::AddToCache,
            [](VoiceData& voice, HandleObjectInfo& record) {
                const std::scoped_lock lock(GetVoiceLock());
                voice.SetCacheEntry(&record);
            })
        .On(Meta::Writeback, [](ObjectRef self) {
            const std::scoped_lock lock(GetVoiceLock());
            return WriteBack(self, static_cast<VoiceData*>(self.mpObject)->GetPacketData());
        });
}

}  // namespace kestrune
