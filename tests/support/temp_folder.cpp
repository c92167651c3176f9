#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/path.h"

namespace kestrune {

namespace fs = std::filesystem;

// Capitals and a dot in the name keep every test honest about host paths.
TempFolder::TempFolder() : mPath(fs::temp_directory_path() / "Kestrune.XXXXXX") {
    if (!mkdtemp(mPath.data())) throw std::runtime_error("Cannot create " + mPath);
}

TempFolder::~TempFolder() {
    // The engine follows its lookups with the working directory; don't leave it in a deleted folder.
    std::error_code ignored;
    if (fs::current_path(ignored).native().starts_with(mPath)) fs::current_path(fs::temp_directory_path());
    fs::remove_all(mPath, ignored);
}

std::string TempFolder::GetHostPath(std::string_view name) const {
    return name.empty() ? mPath : mPath + '/' + std::string(name);
}

std::string TempFolder::GetEnginePath() const {
    return platform::ToEngineFolder(mPath);
}

void TempFolder::Write(std::string_view name, ByteSpan content) const {
    const fs::path path = GetHostPath(name);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << AsText(content);
}

void TempFolder::MakeFolder(std::string_view name) const {
    fs::create_directories(GetHostPath(name));
}

void TempFolder::Remove(std::string_view name) const {
    fs::remove_all(GetHostPath(name));
}

bool TempFolder::Has(std::string_view name) const {
    return fs::exists(GetHostPath(name));
}

Bytes TempFolder::Read(std::string_view name) const {
    std::ifstream file(GetHostPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace kestrune
