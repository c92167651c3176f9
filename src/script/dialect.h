// Game scripts are written in an older dialect of the language than the interpreter's. Every chunk of source
// passes through Translate, which keeps every line where it was and changes four things: a first line that
// starts with "#" is skipped; a generic `for` over a plain table walks the table; long brackets nest, in
// strings and in comments; and each number literal is rounded to a 32-bit float, so that a value stored by
// the engine equals its literal. Arithmetic itself stays in double precision. Precompiled chunks are refused.

#pragma once

#include <string>
#include <string_view>

struct lua_State;

namespace kestrune::ScriptDialect {

// The global function that a translated generic `for` calls on its expressions.
inline constexpr const char* kForInFunction = "__ksforin";

[[nodiscard]] std::string Translate(std::string_view source);

[[nodiscard]] bool IsPrecompiled(std::string_view chunk);

// Compiles a chunk of source, as the interpreter's load call does; a precompiled chunk gives a syntax error.
int Load(lua_State* state, std::string_view chunk, const char* chunkName);

// The library of the older dialect, over the interpreter's own. Needs the standard libraries.
void OpenLibrary(lua_State* state);

}  // namespace kestrune::ScriptDialect
