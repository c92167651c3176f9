// What the animation templates need of a value type, in one place: the zero from which an empty track and a
// mixer's layer start, the two-key interpolation, the four-point segment, the rule inside a mixer's layer,
// how a value delta is added to a key and how it is limited. Numbers and vectors blend; rotations slerp; the
// discrete types pick one of their inputs. Across a mixer's layers every type uses its Lerp.
//
// The discrete rules answer references to their inputs, so that evaluating them copies a value only once.

#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "anim/anim_or_chore.h"
#include "anim/phoneme_key.h"
#include "core/math/color.h"
#include "core/math/quaternion.h"
#include "meta/enum.h"
#include "resource/handle.h"

namespace kestrune {

namespace AnimMath {

// A float that does not fit saturates; one that is no number gives 0.
inline int Truncate(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT_MAX;
    if (x <= -2147483648.0) return INT_MIN;
    return static_cast<int>(x);
}

// 32-bit sums wrap.
constexpr int Add(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr int Subtract(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The coefficients of the uniform Catmull-Rom cubic, in the order of evaluation: ((c0·u + c1)·u + c2)·u + c3.
template <class T>
struct Cubic {
    Cubic(const T& p0, const T& p1, const T& p2, const T& p3)
        : c0(p0 * -0.5f + p1 * 1.5f + p2 * -1.5f + p3 * 0.5f),
          c1(p0 + p1 * -2.5f + p2 * 2.0f + p3 * -0.5f),
          c2(p0 * -0.5f + p2 * 0.5f),
          c3(p1) {}

    [[nodiscard]] T Evaluate(float u) const {
        u = Clamp(u, 0.0f, 1.0f);
        return ((c0 * u + c1) * u + c2) * u + c3;
    }

    T c0, c1, c2, c3;
};

}  // namespace AnimMath

// The types that blend as a sum of scaled values.
template <class T>
struct BlendingValueTraits {
    static constexpr bool kDiscrete = false;

    static T Zero() { return T{} * 0.0f; }
    static T Lerp(const T& a, const T& b, float u) { return a + (b - a) * u; }
    static T Cubic(const T& p0, const T& p1, const T& p2, const T& p3, float u) {
        return AnimMath::Cubic<T>(p0, p1, p2, p3).Evaluate(u);
    }
    static void AddToLayer(T& layer, const T& value, float share) { layer = layer + value * share; }
    static T AddDelta(const T& key, const T& delta) { return key + delta; }
    // Vectors and colours have no order; their deltas are not limited.
    static void LimitDelta(const T&, T&, const T&, const T&) {}
    static void FinishMix(T&) {}
};

// The types that pick one of their inputs and switch at the midpoint.
template <class T>
struct SwitchingValueTraits {
    static constexpr bool kDiscrete = true;

    static const T& Zero() {
        static const T zero{};
        return zero;
    }
    static const T& Lerp(const T& a, const T& b, float u) { return u < 0.5f ? a : b; }
    static const T& Cubic(const T&, const T& p1, const T& p2, const T&, float u) {
        return u < 0.5f ? p1 : p2;
    }
    static void AddToLayer(T& layer, const T& value, float) { layer = value; }
    static void LimitDelta(const T&, T&, const T&, const T&) {}
    static void FinishMix(T&) {}
};

template <class T>
struct ValueTraits;

template <>
struct ValueTraits<float> : BlendingValueTraits<float> {
    static float Zero() { return 0.0f; }
    static void LimitDelta(float key, float& delta, float min, float max) {
        const float moved = key + delta;
        if (moved > max) delta = max - key;
        if (moved < min) delta = min - key;
    }
};

template <>
struct ValueTraits<Vector3> : BlendingValueTraits<Vector3> {};

// Its zero is (0, 0, 0, 0), not the default colour.
template <>
struct ValueTraits<Color> : BlendingValueTraits<Color> {
    static Color Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
};

// In floating point, truncated toward zero at every coefficient and every term.
template <>
struct ValueTraits<int> {
    static constexpr bool kDiscrete = false;

    static int Zero() { return 0; }
    static int Lerp(int a, int b, float u) {
        return AnimMath::Truncate(static_cast<float>(a) + u * static_cast<float>(AnimMath::Subtract(b, a)));
    }
    static int Cubic(int p0, int p1, int p2, int p3, float u) {
        const auto f = [](int x) { return static_cast<float>(x); };
        const int c0 = AnimMath::Truncate(-0.5f * f(p0) + 1.5f * f(p1) - 1.5f * f(p2) + 0.5f * f(p3));
        const int c1 = AnimMath::Truncate(f(p0) - 2.5f * f(p1) + 2.0f * f(p2) - 0.5f * f(p3));
        const int c2 = AnimMath::Truncate(-0.5f * f(p0) + 0.5f * f(p2));
        u = Clamp(u, 0.0f, 1.0f);
        return AnimMath::Truncate(((f(c0) * u + f(c1)) * u + f(c2)) * u + f(p1));
    }
    static void AddToLayer(int& layer, int value, float share) {
        layer = AnimMath::Add(layer, AnimMath::Truncate(static_cast<float>(value) * share));
    }
    static int AddDelta(int key, int delta) { return AnimMath::Add(key, delta); }
    // Compared without wrapping, so that a delta past either end of int is limited as well.
    static void LimitDelta(int key, int& delta, int min, int max) {
        const std::int64_t moved = std::int64_t{key} + delta;
        if (moved > max) delta = AnimMath::Subtract(max, key);
        if (moved < min) delta = AnimMath::Subtract(min, key);
    }
    static void FinishMix(int&) {}
};

// Always stepped on a track; false is below true.
template <>
struct ValueTraits<bool> {
    static constexpr bool kDiscrete = false;

    static bool Zero() { return false; }
    static bool Lerp(bool a, bool b, float u) { return u < 0.5f ? a : b; }
    static bool Cubic(bool p0, bool p1, bool p2, bool p3, float u) {
        const AnimMath::Cubic<float> terms(p0, p1, p2, p3);
        const auto on = [](float x) { return x != 0.0f ? 1.0f : 0.0f; };
        u = Clamp(u, 0.0f, 1.0f);
        return ((on(terms.c0) * u + on(terms.c1)) * u + on(terms.c2)) * u + on(terms.c3) != 0.0f;
    }
    static void AddToLayer(bool& layer, bool value, float) { layer = value; }
    static bool AddDelta(bool key, bool delta) { return key || delta; }
    static void LimitDelta(bool key, bool& delta, bool min, bool max) {
        if ((key || delta) && !max) delta = key;
        if (!key && !delta && min) delta = true;
    }
    static void FinishMix(bool&) {}
};

// Spherical, and normalised only where a cubic or a mix ends. The zero is (0, 0, 0, 0).
template <>
struct ValueTraits<Quaternion> {
    static constexpr bool kDiscrete = false;

    static Quaternion Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    [[gnu::always_inline]] static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float u) {
        return a.Slerp(b, u);
    }
    // The Catmull-Rom curve as repeated slerps over the knots -1, 0, 1 and 2.
    static Quaternion Cubic(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2,
                            const Quaternion& p3, float u) {
        u = Clamp(u, 0.0f, 1.0f);
        const Quaternion q01 = p0.Slerp(p1, u + 1.0f), q12 = p1.Slerp(p2, u), q23 = p2.Slerp(p3, u - 1.0f);
        const Quaternion q012 = q01.Slerp(q12, (u + 1.0f) * 0.5f), q123 = q12.Slerp(q23, u * 0.5f);
        return q012.Slerp(q123, u).Normalized();
    }
    // Summed on one hemisphere. Inlined, since it runs for every posed bone.
    [[gnu::always_inline]] static void AddToLayer(Quaternion& layer, const Quaternion& value, float share) {
        const Quaternion q = value * share;
        layer = Dot(q, layer) >= 0.0f ? layer + q : layer + -q;
    }
    static Quaternion AddDelta(const Quaternion& key, const Quaternion& delta) { return key + delta; }
    static void LimitDelta(const Quaternion&, Quaternion&, const Quaternion&, const Quaternion&) {}
    [[gnu::always_inline]] static void FinishMix(Quaternion& value) { value.Normalize(); }
};

// A value delta is appended.
template <>
struct ValueTraits<String> : SwitchingValueTraits<String> {
    static String AddDelta(const String& key, const String& delta) { return key + delta; }
};

// A value delta leaves the key as it is.
template <>
struct ValueTraits<ScriptEnum> : SwitchingValueTraits<ScriptEnum> {
    static const ScriptEnum& AddDelta(const ScriptEnum& key, const ScriptEnum&) { return key; }
};

// A value delta empties the key.
template <>
struct ValueTraits<AnimOrChore> : SwitchingValueTraits<AnimOrChore> {
    static const AnimOrChore& AddDelta(const AnimOrChore&, const AnimOrChore&) { return Zero(); }
};

// Sums give the neutral key, so a segment that is no switch between two knots shows it.
template <>
struct ValueTraits<PhonemeKey> : SwitchingValueTraits<PhonemeKey> {
    static const PhonemeKey& Zero() { return PhonemeKey::GetDefault(); }
    static const PhonemeKey& Cubic(const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, const PhonemeKey&,
                                   float) {
        return Zero();
    }
    static const PhonemeKey& AddDelta(const PhonemeKey&, const PhonemeKey&) { return Zero(); }
};

// Never blends: the later input wins, and the highest layer of a mix, however weak.
template <class X>
struct ValueTraits<Handle<X>> : SwitchingValueTraits<Handle<X>> {
    using H = Handle<X>;
    static const H& Lerp(const H&, const H& b, float) { return b; }
    static const H& Cubic(const H&, const H&, const H&, const H& p3, float) { return p3; }
    static const H& AddDelta(const H&, const H& delta) { return delta; }
    // Every limited move offers the end of the range.
    static void LimitDelta(const H&, H& delta, const H&, const H& max) { delta = max; }
};

}  // namespace kestrune
