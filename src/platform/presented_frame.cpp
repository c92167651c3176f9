#include "platform/presented_frame.h"

namespace kestrune::platform {
namespace {

std::optional<Image>& Frame() {
    static std::optional<Image> frame;
    return frame;
}

}  // namespace

void KeepPresentedFrame(std::optional<Image> frame) {
    Frame() = std::move(frame);
}

const Image* GetPresentedFrame() {
    return Frame() ? &*Frame() : nullptr;
}

}  // namespace kestrune::platform
