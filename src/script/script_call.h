// One call of a bound script function: it reads the arguments and writes the results, so that a function of
// the script API is a few lines. A bad argument writes its line on "ScriptError" and reads as an empty value;
// a bound function never raises a Lua error.
//
//     // VectorNormalize(vector, length = 1) -> vector
//     int VectorNormalize(ScriptCall& call) {
//         const Vector3 v = call.Vector(1);
//         return call.Return(Normalized(v, call.Has(2) ? call.Number(2) : 1.0f));
//     }
//
// The results are exactly those given to Return, after the arguments when the function keeps them. Every
// argument must be read before the first result is written.

#pragma once

#include <optional>
#include <string_view>

#include "core/math/color.h"
#include "core/math/vector.h"
#include "core/string.h"
#include "resource/handle.h"

struct lua_State;

namespace kestrune {

class ScriptObject;

// A result that is nil.
struct Nil {};

class ScriptCall {
public:
    explicit ScriptCall(lua_State* state);
    ScriptCall(const ScriptCall&) = delete;
    ScriptCall& operator=(const ScriptCall&) = delete;

    // The state of the calling script: the main one, or a thread's.
    [[nodiscard]] lua_State* GetState() const { return mpState; }

    // Arguments, from index 1. An argument beyond the count is missing, which is not the same as nil.
    [[nodiscard]] int GetArgumentCount() const { return mArgumentCount; }
    [[nodiscard]] bool Has(int index) const { return index >= 1 && index <= mArgumentCount; }
    [[nodiscard]] bool IsNil(int index) const;
    // A string, or a number, which reads as its text.
    [[nodiscard]] bool IsString(int index) const;
    [[nodiscard]] bool IsNumber(int index) const;
    [[nodiscard]] bool IsFunction(int index) const;
    [[nodiscard]] bool IsTable(int index) const;

    // 0 for what is neither a number nor a text that reads as one.
    [[nodiscard]] float Number(int index) const;
    // Number toward zero: a NaN, or a number that does not fit, gives the lowest int.
    [[nodiscard]] int Int(int index) const;
    // Lua's truth: only nil and false are false. A missing argument gives the fallback.
    [[nodiscard]] bool Bool(int index, bool fallback = false) const;
    // Empty for what is neither a string nor a number.
    [[nodiscard]] String Text(int index) const;

    // The script object of a script table; null, with a line, for anything but nil.
    [[nodiscard]] ScriptObject* Object(int index, bool quiet = false) const;
    // A text in the type's form, or a table of fields; the preset stays, with a line, for anything else.
    [[nodiscard]] Vector3 Vector(int index, Vector3 preset = {}) const;
    [[nodiscard]] Vector2 Vector2D(int index, Vector2 preset = {}) const;
    [[nodiscard]] Color ColorArgument(int index, Color preset = {}) const;
    // A resource by name, with the extension put on when one is given, or from a handle's table.
    [[nodiscard]] HandleBase Resource(int index, const MetaClassDescription& type,
                                      std::optional<std::string_view> extension) const;

    // Results
    // The function answers its arguments ahead of its own results.
    void KeepArguments() { mbKeepArguments = true; }
    template <class... Values>
    int Return(const Values&... values) {
        ClearArguments();
        (Push(values), ...);
        return GetResultCount();
    }
    // A result of each pushed value, in order. For functions with a run-time number of results.
    void BeginResults() { ClearArguments(); }
    void Push(Nil);
    void Push(bool value);
    void Push(int value);
    void Push(float value);
    void Push(double value) { Push(static_cast<float>(value)); }
    void Push(std::string_view text);
    void Push(const char* text) { Push(std::string_view(text)); }
    void Push(const String& text) { Push(std::string_view(text)); }
    void Push(const Vector3& vector);
    void Push(const Vector2& vector);
    void Push(const Color& color);
    // The object's table, or nil.
    void Push(ScriptObject* object);
    // The resource's table; nothing for an empty handle.
    void Push(const HandleBase& handle);
    [[nodiscard]] int GetResultCount() const;

private:
    void ClearArguments();
    [[nodiscard]] bool MakeRoom();

    lua_State* mpState;
    int mArgumentCount;
    bool mbKeepArguments = false;
    bool mbCleared = false;
};

}  // namespace kestrune
