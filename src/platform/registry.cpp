#include "platform/registry.h"

#include <cerrno>
#include <vector>

#include "platform/ascii.h"
#include "platform/disk.h"
#include "platform/host_file.h"
#include "platform/path.h"
#include "platform/percent_escape.h"
#include "platform/user_folders.h"

namespace kestrune::platform {
namespace {

// Far more than the small texts that are kept here; a larger file is none of ours.
constexpr std::int64_t kMaxFileSize = std::int64_t{64} << 20;

struct Entry {
    std::string mKey, mName, mValue;
    RegistryValueKind mKind = RegistryValueKind::eText;
    // The kind field of a value of another kind as it was read, which a rewrite of the file gives back.
    std::string mOtherKind;
};

std::string FolderOf() {
    const std::string folder = GetConfigFolder() + "kestrune\\";
    MakeFolder(folder);
    return folder;
}

std::string FileOf(RegistryRoot root) {
    return FolderOf() + (root == RegistryRoot::eMachine ? "machine.reg" : "user.reg");
}

// Every byte that could end a field or a line, or that is no printable ASCII, becomes %XX.
std::string Escape(std::string_view text) {
    return PercentEscape(text, [](unsigned char byte) { return byte < 0x20 || byte >= 0x7F; });
}

std::string Unescape(std::string_view text) {
    return PercentDecode(text);
}

// Keys are compared without their trailing backslashes.
std::string_view TrimKey(std::string_view key) {
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    return key;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLower(a[i]) != ToLower(b[i])) return false;
    return true;
}

RegistryValueKind ParseKind(std::string_view field) {
    if (field == "3") return RegistryValueKind::eBinary;
    if (field == "4") return RegistryValueKind::eNumber;
    return field == "1" ? RegistryValueKind::eText : RegistryValueKind::eOther;
}

// Nothing when the file is there but cannot be read whole, so that no write replaces what it holds.
std::optional<std::vector<Entry>> ReadEntries(RegistryRoot root) {
    HostFile file;
    std::vector<Entry> entries;
    if (!file.Open(FileOf(root), HostFile::Mode::eRead))
        return errno == ENOENT ? std::optional(entries) : std::nullopt;
    const std::int64_t size = file.GetSize();
    if (size < 0 || size > kMaxFileSize) return std::nullopt;
    if (size == 0) return entries;
    std::string text(static_cast<std::size_t>(size), '\0');
    if (file.Read(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}) != size)
        return std::nullopt;

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (second != std::string_view::npos) {
            // A value that is no text has its kind in a fourth field.
            const std::size_t third = line.find('\t', second + 1);
            Entry entry{
                Unescape(line.substr(0, first)), Unescape(line.substr(first + 1, second - first - 1)),
                Unescape(line.substr(second + 1, third == line.npos ? line.npos : third - second - 1))};
            if (third != line.npos) {
                entry.mKind = ParseKind(line.substr(third + 1));
                if (entry.mKind == RegistryValueKind::eOther) entry.mOtherKind = line.substr(third + 1);
            }
            entries.push_back(std::move(entry));
        }
        start = end + 1;
    }
    return entries;
}

bool WriteEntries(RegistryRoot root, const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) {
        text += Escape(entry.mKey) + '\t' + Escape(entry.mName) + '\t' + Escape(entry.mValue);
        if (!entry.mOtherKind.empty()) {
            text += '\t' + entry.mOtherKind;
        } else if (entry.mKind != RegistryValueKind::eText) {
            text += '\t' + std::to_string(static_cast<int>(entry.mKind));
        }
        text += '\n';
    }
    // A file that no reader would take would lose every value in it.
    if (std::ssize(text) > kMaxFileSize) {
        errno = EFBIG;
        return false;
    }
    HostFile file;
    return file.Open(FileOf(root), HostFile::Mode::eReplace) &&
           file.Write(0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) ==
               static_cast<std::int64_t>(text.size()) &&
           file.Close();
}

}  // namespace

std::optional<std::string> ReadRegistryValue(RegistryRoot root, std::string_view key, std::string_view name) {
    std::optional<RegistryValue> value = ReadRegistryTypedValue(root, key, name);
    return value ? std::optional<std::string>(std::move(value->mData)) : std::nullopt;
}

bool WriteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name,
                        std::string_view value) {
    return WriteRegistryTypedValue(root, key, name, {RegistryValueKind::eText, std::string(value)});
}

std::optional<RegistryValue> ReadRegistryTypedValue(RegistryRoot root, std::string_view key,
                                                    std::string_view name) {
    for (Entry& entry : ReadEntries(root).value_or(std::vector<Entry>()))
        if (SameName(TrimKey(entry.mKey), TrimKey(key)) && SameName(entry.mName, name))
            return RegistryValue{entry.mKind, std::move(entry.mValue)};
    return std::nullopt;
}

bool WriteRegistryTypedValue(RegistryRoot root, std::string_view key, std::string_view name,
                             const RegistryValue& value) {
    // The engines of two games may change a file at once. Each change reads, edits and replaces it while it
    // holds this lock, so that neither replaces the file with one that lacks the other's value. Readers need
    // none, since a file is only ever replaced whole.
    const FolderLock lock(FolderOf());
    std::optional<std::vector<Entry>> entries = ReadEntries(root);
    if (!entries) return false;
    bool replaced = false;
    for (Entry& entry : *entries) {
        if (SameName(TrimKey(entry.mKey), TrimKey(key)) && SameName(entry.mName, name)) {
            entry.mValue = value.mData;
            entry.mKind = value.mKind;
            entry.mOtherKind.clear();
            replaced = true;
        }
    }
    if (!replaced)
        entries->push_back({std::string(TrimKey(key)), std::string(name), value.mData, value.mKind});
    return WriteEntries(root, *entries);
}

bool RegistryKeyExists(RegistryRoot root, std::string_view key) {
    const std::string_view wanted = TrimKey(key);
    for (const Entry& entry : ReadEntries(root).value_or(std::vector<Entry>())) {
        const std::string_view held = TrimKey(entry.mKey);
        if (held.size() >= wanted.size() && SameName(held.substr(0, wanted.size()), wanted) &&
            (held.size() == wanted.size() || held[wanted.size()] == '\\'))
            return true;
    }
    return false;
}

}  // namespace kestrune::platform
