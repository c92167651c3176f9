// Closed intervals and rectangles.

#pragma once

#include "core/random.h"

namespace kestrune {

template <class T>
struct TRange {
    // Both ends can come out.
    [[nodiscard]] T Random() const { return min + (max - min) * Random::NextFraction(); }

    friend bool operator==(const TRange&, const TRange&) = default;

    T min{};
    T max{};
};

// A run of indices.
struct Range {
    friend bool operator==(const Range&, const Range&) = default;

    int min = 0;
    int max = 0;
};

template <class T>
struct TRect {
    friend bool operator==(const TRect&, const TRect&) = default;

    T left{};
    T right{};
    T top{};
    T bottom{};
};

using Rect = TRect<int>;

}  // namespace kestrune
