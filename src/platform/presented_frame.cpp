#include "platform/presented_frame.h"

#include <utility>

namespace kestrune::platform {
namespace {

std::optional<Image>& Frame() {
    static std::optional<Image> frame;
    return frame;
}

std::optional<Image> (*gpReader)() = nullptr;

}  // namespace

void KeepPresentedFrame(std::optional<Image> frame) {
    Frame() = std::move(frame);
    gpReader = nullptr;
}

void KeepPresentedFrameLazily(std::optional<Image> (*reader)()) {
    gpReader = reader;
}

const Image* GetPresentedFrame() {
    if (gpReader) Frame() = std::exchange(gpReader, nullptr)();
    return Frame() ? &*Frame() : nullptr;
}

}  // namespace kestrune::platform
