// The group "LuaDictionary": one word list of three to six letters in upper case, spread over 256 buckets,
// and the search for the longest listed word inside a text.

#include <array>
#include <memory>
#include <set>

#include "api/script_groups.h"
#include "core/crc.h"
#include "files/file_system.h"
#include "platform/host_file.h"

namespace kestrune {
namespace {

constexpr std::size_t kShortestWord = 3;
constexpr std::size_t kLongestWord = 6;

using Dictionary = std::array<std::set<String>, 256>;

// None before the first load.
std::unique_ptr<Dictionary>& GetDictionary() {
    static std::unique_ptr<Dictionary> dictionary;
    return dictionary;
}

std::size_t BucketOf(std::string_view word) {
    return CRC32(0, AsBytes(word.substr(0, word.find('\0')))) >> 24;
}

// A to Z only: the language's locale must not change what a word is.
String UpperCase(std::string_view text) {
    String upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool Contains(const Dictionary& dictionary, const String& word) {
    return dictionary[BucketOf(word)].contains(word);
}

// A header word, then records of a length byte and that many bytes; a record cut short is dropped.
void ReadWords(const Bytes& file, Dictionary& dictionary) {
    std::size_t at = 4;
    while (at < file.size()) {
        const std::size_t length = file[at++];
        if (at + length > file.size()) break;
        if (length >= kShortestWord && length <= kLongestWord) {
            std::string_view record(reinterpret_cast<const char*>(file.data() + at), length);
            record = record.substr(0, record.find('\0'));
            const String word = UpperCase(record);
            dictionary[BucketOf(word)].insert(word);
        }
        at += length;
    }
}

// DictionaryLoad(file): replaces the words by those of the word list, a file of the host named from the
// game data's folder and never found in an archive; a missing file leaves none
int DictionaryLoad(ScriptCall& call) {
    const String name = call.Text(1);
    call.BeginResults();
    auto dictionary = std::make_unique<Dictionary>();
    if (FileSysBase* files = FileSysBase::Get()) files->SetCurrentDirectory(DirectoryIndex::eGameData);
    platform::HostFile file;
    if (!name.empty() && file.Open(name, platform::HostFile::Mode::eRead)) {
        Bytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.GetSize(), 0)));
        if (file.Read(0, bytes) == static_cast<std::int64_t>(bytes.size())) ReadWords(bytes, *dictionary);
    }
    GetDictionary() = std::move(dictionary);
    return call.GetResultCount();
}

// DictionaryMatch(word) -> whether the word, as it stands, is listed
int DictionaryMatch(ScriptCall& call) {
    const String word = call.Text(1);
    const Dictionary* dictionary = GetDictionary().get();
    return call.Return(dictionary && Contains(*dictionary, word));
}

// DictionaryMatchSubString(text, minimum) -> the longest listed word in the text, the leftmost of its length
int DictionaryMatchSubString(ScriptCall& call) {
    const String text = UpperCase(call.Text(1));
    const int minimum = call.Int(2);
    const Dictionary* dictionary = GetDictionary().get();
    if (!dictionary) return call.Return(Nil{});
    // The whole text is tried even when it is shorter than the minimum. No listed word is longer than
    // kLongestWord, so a text of any length takes one pass over it for each shorter length.
    for (std::size_t length = text.size(); length >= 1; --length) {
        for (std::size_t start = 0; length <= kLongestWord && start + length <= text.size(); ++start) {
            if (text[start] == ' ') continue;
            const String candidate(std::string_view(text).substr(start, length));
            if (Contains(*dictionary, candidate)) return call.Return(candidate);
        }
        if (static_cast<int>(length) - 1 < minimum) break;
    }
    return call.Return(Nil{});
}

ScriptFunctionEntry gFunctions[] = {
    {"DictionaryLoad", Bind<DictionaryLoad>},
    {"DictionaryMatch", Bind<DictionaryMatch>},
    {"DictionaryMatchSubString", Bind<DictionaryMatchSubString>},
};

}  // namespace

ScriptFunctionGroup gLuaDictionary{"LuaDictionary", gFunctions};

}  // namespace kestrune
