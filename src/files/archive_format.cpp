#include "files/archive_format.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "core/blowfish.h"
#include "files/directory.h"
#include "files/memory_file.h"
#include "platform/compression.h"

namespace kestrune {
namespace {

// Each version adds fields to the one before. A file of none begins with the size of its table.
enum Version { eWithCipher = 1, eWithCarriedWord = 2, eWithBlocks = 3, eCurrent = 4 };

// Reads words and texts, and remembers whether every one of them was there and made sense.
class FieldReader {
public:
    explicit FieldReader(FileInterface& file) : mFile(file) {}

    explicit operator bool() const { return mbGood; }

    int Word() {
        int word = 0;
        mbGood &= mFile.Read(WritableBytesOf(word)) == sizeof word;
        return mbGood ? word : 0;
    }

    int Size(int max = INT_MAX) {
        const int size = Word();
        mbGood &= size >= 0 && size <= max;
        return mbGood ? size : 0;
    }

    // Of things that take at least a byte each.
    int Count() { return Size(mFile.GetSize() - mFile.Tell()); }

    Bytes Run(int size) {
        std::optional<Bytes> bytes = mFile.ReadExactly(size);
        mbGood &= bytes.has_value();
        return std::move(bytes).value_or(Bytes());
    }

    String Text() { return String(AsText(Run(Count()))); }

private:
    FileInterface& mFile;
    bool mbGood = true;
};

void AppendWord(Bytes& bytes, std::int64_t word) {
    Append(bytes, BytesOf(static_cast<std::int32_t>(word)));
}

void AppendName(Bytes& bytes, const String& name) {
    AppendWord(bytes, std::ssize(name));
    Append(bytes, AsBytes(name.LowerCopy()));
}

bool ParseTable(Bytes table, ArchiveHeader& header) {
    if (table.empty()) return true;
    if (header.mbEncrypted) GetEngineCipher().DecryptWholeBlocks(table);

    FileMemory file(std::move(table));
    FieldReader in(file);
    for (int count = in.Count(); count > 0 && in; --count) header.mFolders.insert(in.Text().ToLower());
    for (int count = in.Count(); count > 0 && in; --count) {
        // Lower case, as the writer stores it, since look-ups lower-case the name they seek.
        String name = in.Text();
        name.ToLower();
        in.Word();  // Reserved.
        header.mEntries.emplace_hint(header.mEntries.end(), std::move(name),
                                     ArchiveHeader::FileInfo{in.Size(), in.Size()});
    }
    return bool(in);
}

Bytes MakeTable(const ArchiveHeader& header) {
    Bytes table;
    AppendWord(table, std::ssize(header.mFolders));
    for (const String& folder : header.mFolders) AppendName(table, folder);
    AppendWord(table, std::ssize(header.mEntries));
    for (const auto& [name, info] : header.mEntries) {
        AppendName(table, name);
        for (const int word : {0, info.mOffset, info.mSize}) AppendWord(table, word);
    }
    if (header.mbEncrypted) GetEngineCipher().EncryptWholeBlocks(table);
    return table;
}

// A block is known to be raw by its size alone, so a raw one always has the full size and a deflated one
// never.
Bytes EncodeBlock(Bytes block, bool encrypted) {
    Bytes stored = platform::Deflate(block);
    if (stored.size() >= ArchiveHeader::kBlockSize) {
        stored = std::move(block);
        stored.resize(ArchiveHeader::kBlockSize);
    }
    if (encrypted) GetEngineCipher().EncryptWholeBlocks(stored);
    return stored;
}

}  // namespace

std::optional<ArchiveHeader> ArchiveHeader::Read(FileInterface& file) {
    ArchiveHeader header;
    FieldReader in(file);
    const int version = in.Size();
    if (version >= eWithCipher) header.mbEncrypted = in.Word() != 0;
    if (version >= eWithCarriedWord) header.mCarriedWord = in.Word();
    if (version >= eWithBlocks) {
        header.mDataMode = DataMode{in.Word()};
        for (int count = in.Count(); count > 0 && in; --count)
            header.mBlockSizes.push_back(in.Size(kBlockSize));
        in.Size();  // The data size, which follows from the rest.
    }
    if (version >= eCurrent) {
        in.Word();  // Reserved.
        header.mCarriedWord2 = in.Word();
    }

    Bytes table = in.Run(version >= eWithCipher ? in.Count() : 0);
    if (!in || !ParseTable(std::move(table), header)) return std::nullopt;
    return header;
}

bool ArchiveHeader::WriteHeader(FileInterface& output) const {
    const Bytes table = MakeTable(*this);
    Bytes bytes;
    for (const int word : std::initializer_list<int>{eCurrent, mbEncrypted, mCarriedWord, mDataMode})
        AppendWord(bytes, word);
    AppendWord(bytes, std::ssize(mBlockSizes));
    for (const int size : mBlockSizes) AppendWord(bytes, size);
    for (const int word : {GetDataSize(), 0, mCarriedWord2}) AppendWord(bytes, word);
    AppendWord(bytes, std::ssize(table));
    Append(bytes, table);
    return output.Write(bytes) == std::ssize(bytes);
}

bool ArchiveHeader::WriteBlocks(FileInterface& output, FileInterface& source,
                                const ProgressCallback& progress) {
    mBlockSizes.clear();
    const int total = source.GetSize() - source.Tell();
    for (int remaining = total; remaining > 0; remaining -= kBlockSize) {
        if (progress) progress(static_cast<float>(total - remaining) / total);
        std::optional<Bytes> block = source.ReadExactly(std::min(remaining, kBlockSize));
        if (!block) return false;
        const Bytes stored = EncodeBlock(std::move(*block), mbEncrypted);
        if (output.Write(stored) != std::ssize(stored)) return false;
        mBlockSizes.push_back(static_cast<int>(stored.size()));
    }
    return true;
}

std::optional<std::size_t> ArchiveHeader::DecodeBlock(WritableByteSpan stored,
                                                      WritableByteSpan result) const {
    if (mbEncrypted) GetEngineCipher().DecryptWholeBlocks(stored);
    return stored.size() == kBlockSize ? CopyBytes(result, stored) : platform::Inflate(stored, result);
}

int ArchiveHeader::GetDataSize() const {
    std::int64_t size = 0;
    if (mDataMode == eBlocks) {
        size = std::accumulate(mBlockSizes.begin(), mBlockSizes.end(), size);
    } else {
        for (const auto& [name, info] : mEntries)
            size = std::max(size, std::int64_t{info.mOffset} + info.mSize);
    }
    return static_cast<int>(std::min<std::int64_t>(size, INT_MAX));
}

ArchiveBuilder::ArchiveBuilder(ArchiveHeader::DataMode dataMode, bool encrypted)
    : mHeader{.mbEncrypted = encrypted, .mDataMode = dataMode} {}

void ArchiveBuilder::Add(std::string_view path, ByteSpan content) {
    const String name = String(path).ToLower().ReplaceForwardSlashes();
    if (name.HasPathSeparator()) mHeader.mFolders.insert(name.Directory());
    mHeader.mEntries.emplace(name.FileName(), ArchiveHeader::FileInfo{static_cast<int>(mData.size()),
                                                                      static_cast<int>(content.size())});
    Append(mData, content);
}

std::optional<Bytes> ArchiveBuilder::Build() && {
    // Leaves room for the table, and for blocks that don't shrink.
    if (mData.size() + MakeTable(mHeader).size() > INT_MAX - 4 * ArchiveHeader::kBlockSize)
        return std::nullopt;

    FileMemory plain(std::move(mData)), blocks, archive;
    const bool inBlocks = mHeader.mDataMode == ArchiveHeader::eBlocks;
    if ((inBlocks && !mHeader.WriteBlocks(blocks, plain)) || !mHeader.WriteHeader(archive))
        return std::nullopt;

    Bytes bytes(archive.GetContent().begin(), archive.GetContent().end());
    Append(bytes, (inBlocks ? blocks : plain).GetContent());
    return bytes;
}

}  // namespace kestrune
