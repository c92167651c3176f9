#include "platform/optional_library.h"

#include <dlfcn.h>

#include <string>

namespace kestrune::platform {

bool OptionalLibrary::Open(std::string_view hostPath) {
    Close();
    if (hostPath.empty() || hostPath.front() != '/') return false;
    mpHandle = dlopen(std::string(hostPath).c_str(), RTLD_NOW | RTLD_LOCAL);
    return mpHandle != nullptr;
}

void OptionalLibrary::Close() {
    if (mpHandle) dlclose(mpHandle);
    mpHandle = nullptr;
}

void* OptionalLibrary::Find(std::string_view symbol) const {
    return mpHandle ? dlsym(mpHandle, std::string(symbol).c_str()) : nullptr;
}

}  // namespace kestrune::platform
