#include "meta/stream_cipher.h"

#include <algorithm>

#include "core/blowfish.h"

namespace kestrune {
namespace {

constexpr StreamForm kForms[] = {
    {0x64AFDEAA, false, 256, 8, 24},
    {0x4D545245, false},  // "ERTM"
    {0x64AFDEFB, true, 128, 32, 80},
    {0xEB794091, true, 128, 32, 80},
    {0xFB4A1764, true, 128, 32, 80},
    {0x4D424553, true, 64, 64, 100},  // "SEBM"
    {0x4D42494E, true},               // "NIBM"
};

void Invert(WritableByteSpan block) {
    for (std::size_t at = 0; at < block.size(); at += sizeof(std::uint64_t)) {
        StoreBytes(&block[at], ~LoadBytes<std::uint64_t>(&block[at]));
    }
}

void Transform(const StreamForm& form, WritableByteSpan data,
               void (Blowfish::*cipher)(WritableByteSpan) const) {
    if (form.mBlockSize == 0) return;
    for (std::size_t number = 0; number < data.size() / form.mBlockSize; ++number) {
        const WritableByteSpan block = data.subspan(number * form.mBlockSize, form.mBlockSize);
        if (number % form.mCipherInterval == 0) {
            (GetEngineCipher().*cipher)(block);
        } else if (number % form.mInversionInterval != 0) {
            Invert(block);
        }
    }
}

}  // namespace

const StreamForm* StreamForm::Find(std::uint32_t magic) {
    const StreamForm* form = std::ranges::find(kForms, magic, &StreamForm::mMagic);
    return form != std::end(kForms) ? form : nullptr;
}

const StreamForm& StreamForm::GetCurrent() {
    return kForms[0];
}

void StreamForm::Encipher(WritableByteSpan data) const {
    Transform(*this, data, &Blowfish::Encrypt);
}

void StreamForm::Decipher(WritableByteSpan data) const {
    Transform(*this, data, &Blowfish::Decrypt);
}

}  // namespace kestrune
