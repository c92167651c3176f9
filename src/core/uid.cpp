#include "core/uid.h"

#include <limits>

#include "core/console.h"

namespace kestrune {

int UID::Generator::GetNextID() {
    if (miNextUniqueID == std::numeric_limits<int>::max()) {
        Log("Wrapping unique ID generator around to beginning...\n");
        miNextUniqueID = 1;
    }
    return miNextUniqueID++;
}

}  // namespace kestrune
