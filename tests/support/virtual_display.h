#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct _XDisplay;

namespace kestrune {

// Starts a program found on the search path; 0 when it cannot be started.
pid_t Spawn(std::vector<std::string> words);
// Runs a program to its end, and answers whether it ended well.
bool RunToEnd(std::vector<std::string> words);

// An X display of its own, of one screen of that size, that ends with this object.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    [[nodiscard]] bool IsOpen() const { return mpDisplay != nullptr; }
    [[nodiscard]] const std::string& GetName() const { return mName; }

    // The screen as 0xRRGGBB pixels, row by row.
    [[nodiscard]] std::vector<std::uint32_t> Screenshot() const;

    // The display lists these modes besides its own size, while this object lives. Modes of one size at
    // several rates are listed apart.
    struct Mode {
        int mWidth, mHeight, mRate;
    };
    bool AddModes(std::span<const Mode> modes);

private:
    std::string mName;
    int mWidth, mHeight;
    pid_t mProcess = 0;
    _XDisplay* mpDisplay = nullptr;
};

// While it lives, the video system opens its windows on the display; it starts again for it, and again once
// this goes, on what the environment named before.
// A program that uses it takes the limits of support/display_limits.h.
class VideoOnDisplay {
public:
    explicit VideoOnDisplay(const VirtualDisplay& display);
    ~VideoOnDisplay();
    VideoOnDisplay(const VideoOnDisplay&) = delete;
    VideoOnDisplay& operator=(const VideoOnDisplay&) = delete;

private:
    std::optional<std::string> mDisplay, mDriver;
};

// A display of 1024 x 768 that also lists 800 x 600, at rates of 60 and 75, and 640 x 480, on which the video
// system opens its windows while it lives.
class DisplayOfThreeSizes {
public:
    DisplayOfThreeSizes();

    [[nodiscard]] bool IsOpen() const { return mVideo.has_value(); }

private:
    VirtualDisplay mDisplay{1024, 768};
    std::optional<VideoOnDisplay> mVideo;
};

}  // namespace kestrune
