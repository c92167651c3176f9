// The interpreter's interface. The library is built as C++, so that its errors unwind through destructors;
// no other exception may cross it, and no bound function catches everything.

#pragma once

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
