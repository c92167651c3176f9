// The device's copy of something kept in main memory: a buffer or a texture, the device it was made on and
// the change of the master that it holds. It goes with its owner; a copy of the owner starts without one,
// and an object of a device that is gone is simply forgotten.

#pragma once

#include <cstdint>
#include <utility>

namespace kestrune::platform {

class DeviceObject {
public:
    enum Kind : std::uint8_t { eBuffer, eTexture };

    explicit DeviceObject(Kind kind) : mKind(kind) {}
    DeviceObject(const DeviceObject& other) : mKind(other.mKind) {}
    DeviceObject& operator=(const DeviceObject&) {
        Release();
        return *this;
    }
    ~DeviceObject() { Release(); }

    // The id on the current device, or 0 when there is none there yet.
    [[nodiscard]] std::uint32_t GetId() const;
    // Whether the device's copy is of that change of the master.
    [[nodiscard]] bool Holds(std::uint64_t change) const { return GetIdOf(change) != 0; }
    // The id when the copy is of that change, else 0.
    [[nodiscard]] std::uint32_t GetIdOf(std::uint64_t change) const {
        return mChange == change ? GetId() : 0;
    }
    void Set(std::uint32_t id, std::uint64_t change);
    void SetChange(std::uint64_t change) { mChange = change; }
    void Release();

private:
    Kind mKind;
    std::uint32_t mId = 0;
    std::uint32_t mEpoch = 0;
    std::uint64_t mChange = 0;
};

}  // namespace kestrune::platform
