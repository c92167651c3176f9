#include "core/uid.h"

#include <limits>

#include "core/console.h"

namespace kestrune {

int UID::Generator::GetNextID() {
    // A count below 1, as a damaged file may hold, would hand out the invalid id and numbers that no
    // collection finds: numbering starts at 1 as it does after a wrap.
    if (miNextUniqueID < 1) miNextUniqueID = 1;
    if (miNextUniqueID == std::numeric_limits<int>::max()) {
        Log("Wrapping unique ID generator around to beginning...\n");
        miNextUniqueID = 1;
    }
    return miNextUniqueID++;
}

}  // namespace kestrune
