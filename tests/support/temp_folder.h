#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace kestrune {

// A folder on disk that is deleted with this object. Names are relative host paths, such as "Sub/a.txt".
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] std::string GetHostPath(std::string_view name = {}) const;

    // With its trailing backslash.
    [[nodiscard]] std::string GetEnginePath() const;

    // Creates the folders on the way.
    void Write(std::string_view name, ByteSpan content) const;
    void Write(std::string_view name, std::string_view text) const { Write(name, AsBytes(text)); }
    void MakeFolder(std::string_view name) const;
    void Remove(std::string_view name) const;

    [[nodiscard]] bool Has(std::string_view name) const;
    [[nodiscard]] Bytes Read(std::string_view name) const;
    [[nodiscard]] std::string ReadText(std::string_view name) const {
        return std::string(AsText(Read(name)));
    }

private:
    std::string mPath;
};

}  // namespace kestrune
