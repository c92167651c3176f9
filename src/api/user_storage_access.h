#pragma once

#include "engine/engine_options.h"

namespace kestrune {

// Brackets a script function's work on user data, for the count that the engine keeps of it.
class UserStorageAccess {
public:
    UserStorageAccess() { GameEngine::CountUserStorageAccess(true); }
    ~UserStorageAccess() { GameEngine::CountUserStorageAccess(false); }
    UserStorageAccess(const UserStorageAccess&) = delete;
    UserStorageAccess& operator=(const UserStorageAccess&) = delete;
};

}  // namespace kestrune
