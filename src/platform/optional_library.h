// A shared library that may be missing: loaded by its full path only, so that neither the search order of
// the system nor the working folder can choose another file.

#pragma once

#include <string_view>

namespace kestrune::platform {

class OptionalLibrary {
public:
    OptionalLibrary() = default;
    OptionalLibrary(const OptionalLibrary&) = delete;
    OptionalLibrary& operator=(const OptionalLibrary&) = delete;
    ~OptionalLibrary() { Close(); }

    // An engine path. False, and nothing loaded, for a relative path or a file that is not there.
    bool Open(std::string_view path);
    void Close();
    [[nodiscard]] bool IsOpen() const { return mpHandle != nullptr; }
    // Null when the library has no such symbol.
    [[nodiscard]] void* Find(std::string_view symbol) const;

private:
    void* mpHandle = nullptr;
};

}  // namespace kestrune::platform
