#include "input/platform_input_mapper.h"

#include "input/input_codes.h"
#include "input/input_mapper.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

std::unique_ptr<PlatformInputMapper>& GetInstance() {
    static std::unique_ptr<PlatformInputMapper> instance;
    return instance;
}

// The pad's buttons and directions, then those of the other family; a code may stand for several.
constexpr PlatformInputMapper::EventMapping kPadTable[] = {
    {0x1100, 512}, {0x1100, 768}, {0x1101, 513}, {0x1101, 769}, {0x1102, 514}, {0x1103, 515}, {0x1104, 516},
    {0x1105, 517}, {0x1109, 518}, {0x1108, 519}, {0x110A, 520}, {0x110B, 521}, {0x110C, 527}, {0x110D, 526},
    {0x110E, 524}, {0x110F, 525}, {0x1200, 768}, {0x1201, 769}, {0x1202, 514}, {0x1203, 515}, {0x1204, 516},
    {0x1205, 517}, {0x1206, 518}, {0x1207, 527}, {0x1208, 526}, {0x1209, 524}, {0x120A, 525},
};

}  // namespace

void Describe(TypeBuilder<PlatformInputMapper::EventMapping>& type) {
    type.Member("mPlatformInputCode", &PlatformInputMapper::EventMapping::mPlatformInputCode)
        .Member("mInputCode", &PlatformInputMapper::EventMapping::mInputCode);
}

void PlatformInputMapper::Initialize() {
    auto mapper = std::make_unique<PlatformInputMapper>();
    for (const EventMapping& entry : kPadTable)
        mapper->AddMapping(entry.mPlatformInputCode, entry.mInputCode);
    GetInstance() = std::move(mapper);
}

void PlatformInputMapper::Shutdown() {
    GetInstance().reset();
}

PlatformInputMapper* PlatformInputMapper::Get() {
    return GetInstance().get();
}

std::vector<int> PlatformInputMapper::GetPlatformCodes(int inputCode) const {
    std::vector<int> codes;
    for (const EventMapping& entry : mMappings)
        if (entry.mInputCode == inputCode) codes.push_back(entry.mPlatformInputCode);
    return codes;
}

void PlatformInputMapper::QueueEvent(int platformCode, int type, float x, float y, std::uint32_t agentId,
                                     int controller) const {
    for (const EventMapping& entry : mMappings) {
        if (entry.mPlatformInputCode == platformCode)
            InputMapper::QueueEvent(entry.mInputCode, type, x, y, agentId, controller, nullptr);
    }
}

void QueuePlatformEvent(int platformCode, int type, float x, float y, std::uint32_t agentId, int controller) {
    if (const PlatformInputMapper* mapper = PlatformInputMapper::Get())
        mapper->QueueEvent(platformCode, type, x, y, agentId, controller);
}

}  // namespace kestrune
