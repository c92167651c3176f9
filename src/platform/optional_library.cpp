#include "platform/optional_library.h"

#include <dlfcn.h>

#include <string>

#include "platform/path.h"

namespace kestrune::platform {

bool OptionalLibrary::Open(std::string_view path) {
    Close();
    const std::string hostPath = ToHostPath(path);
    // The resolver gives a relative path for a relative name; such a name is refused.
    if (hostPath.empty() || hostPath.front() != '/' || !PathExists(path)) return false;
    mpHandle = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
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
