#include "platform/library_pins.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>

namespace kestrune::platform {

void PinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) {
                // Taking a library again with "no delete" makes it stay; the extra reference is never
                // dropped.
                (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

}  // namespace kestrune::platform
