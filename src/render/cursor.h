// The game's own cursor: a textured square drawn over the finished frame at the mouse, and the rollover
// hand-over of the agent under it. Its look (size, offset, colour, texture) comes from the renderer's cursor
// values, which a cursor property set fills: the default set, which scripts choose, and the current one,
// which a rolled-over agent's "Rollover Cursor Props" replaces while the cursor lies over it. Scripts may
// name functions that run on roll-on and roll-off in place of the change of look.

#pragma once

#include "core/weak_ptr.h"
#include "props/property_set.h"

namespace kestrune {

class Agent;

inline constexpr Symbol kCursorSizeKey{"Cursor Size"};
inline constexpr Symbol kCursorOffsetXKey{"Cursor Offset X"};
inline constexpr Symbol kCursorOffsetYKey{"Cursor Offset Y"};
inline constexpr Symbol kCursorColorKey{"Cursor Color"};
inline constexpr Symbol kCursorTextureKey{"Cursor Texture"};

class Cursor {
public:
    // Reads the look from the current set; nothing when it does not load. A missing texture key clears the
    // texture, other missing keys keep their values.
    static void LoadProperties();
    // The set becomes the default and the current one.
    static void SetProperties(const Handle<PropertySet>& props);
    [[nodiscard]] static const Handle<PropertySet>& GetCurrentProperties();
    [[nodiscard]] static const Handle<PropertySet>& GetDefaultProperties();

    static void SetVisible(bool visible);
    [[nodiscard]] static bool IsVisible();

    // The frame's cursor step: the rollover of the agent under the cursor, then the cursor's square. Nothing
    // while the cursor is hidden or there is no game window.
    static void Update();
    // Only an agent with a Rollover is remembered.
    static void RollOn(Agent* agent);
    static void RollOff();
    [[nodiscard]] static Agent* GetRolledOverAgent();
    // Forgets the rolled-over agent without rolling it off.
    static void ResetRollover();

    // Where the square goes and how big it is: the bottom-left corner in a view of W x H with y upwards.
    struct Square {
        float mX = 0, mY = 0, mSize = 0;
    };
    [[nodiscard]] static Square GetSquare(int x, int y, int width, int height);

    // The cursor module's keys, with the renderer's starting values; and the end of the handles.
    static void FillModuleDefaults(PropertySet& module);
    static void Shutdown();
};

}  // namespace kestrune
