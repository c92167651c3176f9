// What every test program and fuzz target runs in: the home folder given, which holds its temporary folders
// too, the zone UTC, pads that are heard without the focus, and none of the user's settings.

#pragma once

#include "support/temp_folder.h"

namespace kestrune {

void UseTestEnvironment(const TempFolder& home);

}  // namespace kestrune
