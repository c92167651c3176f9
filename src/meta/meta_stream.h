// The stream of every resource and save game: a magic, a table of the version of each type in it, and the
// body. One Serialize function moves an object in either direction, according to the stream's mode.
//
// A reader trusts nothing. Whatever does not fit the data fails the stream, which names its file on the
// console once and from then on delivers zeros and empty values; so a Serialize function needs no test after
// each step, only SerializeCount for a count, Require for an index and Nesting for a recursion of its own.
//
// A writer collects the body in memory. Nothing reaches the disk before Close, and a failed stream never
// does.

#pragma once

#include <climits>
#include <functional>
#include <vector>

#include "core/bytes.h"
#include "core/linked_list.h"
#include "meta/version_info.h"

namespace kestrune {

class MetaStream : public ListNode<MetaStream> {
public:
    enum Mode { eRead, eWrite };

    struct MetaVersionInfo {
        Symbol mTypeSymbol;
        std::uint32_t mVersionCrc = 0;
    };

    // Offered a stored member that has no place in the current type; answers whether it has read it.
    using MissingMemberCallback = std::function<bool(MetaStream&, const SerializedVersionInfo::MemberDesc&)>;

    // Frames what is moved during its life with a length, so that a reader can skip what it does not know.
    class Block {
    public:
        explicit Block(MetaStream& stream, bool framed = true) : mpStream(framed ? &stream : nullptr) {
            if (mpStream) mpStream->BeginBlock();
        }
        ~Block() {
            if (mpStream) mpStream->EndBlock();
        }
        Block(const Block&) = delete;

    private:
        MetaStream* mpStream;
    };

    // One level of a recursion that the data drives. Too many of them fail the stream; test HasFailed before
    // going deeper.
    class Nesting {
    public:
        explicit Nesting(MetaStream& stream) : mStream(stream) {
            stream.Require(++stream.mDepth <= kMaxDepth, "Objects are nested too deeply.");
        }
        ~Nesting() { --mStream.mDepth; }
        Nesting(const Nesting&) = delete;

    private:
        MetaStream& mStream;
    };

    MetaStream() = default;
    MetaStream(const MetaStream&) = delete;
    MetaStream& operator=(const MetaStream&) = delete;
    ~MetaStream() { Close(); }

    // A file to read is found by its bare name; a stream embedded in it lies from `offset` up to `end`. A
    // file to write needs the full path of a registered directory.
    bool Open(std::string_view name, Mode mode, int offset = 0, int end = INT_MAX);

    // Reads a stream from the bytes of its file. The name is for messages.
    bool OpenMemory(Bytes file, std::string_view name);

    // Starts a stream that ends with CloseToMemory instead of Close.
    void OpenMemoryForWriting();

    // For a writer, whether the file is whole and safely stored.
    bool Close();

    // The bytes of the file that a writer would have stored; none when it has failed.
    [[nodiscard]] Bytes CloseToMemory();

    // Closes a writer without touching its file.
    void Discard();

    [[nodiscard]] bool IsReading() const { return mMode == eRead; }
    [[nodiscard]] bool IsWriting() const { return mMode == eWrite; }
    [[nodiscard]] const String& GetFileName() const { return mFileName; }
    // The directory's path and the file name; for a stream of memory, the name alone.
    [[nodiscard]] String GetFullPath() const { return mDirectoryName + mFileName; }
    // Where in its file a reader is, for data that lie raw behind what the stream holds.
    [[nodiscard]] int GetFilePosition() const { return mFileOffset + GetPosition(); }

    // A writer stores the plain form, whose data lie in the file as they are written. Only objects whose
    // data are read from the file later, past the stream, ask for it.
    void SetPlainForm() { mbPlainForm = true; }
    // Whether a reader's file holds the plain form, so that what lies past its position can be read from the
    // file as it stands. An enciphered file's bytes there are the cipher's.
    [[nodiscard]] bool IsPlainForm() const { return mbPlainForm; }

    // A reader takes every byte of a stored string, where a file's strings end at their first zero byte. For
    // streams that only this engine writes, whose strings scripts may have given any bytes.
    void KeepZeroBytes() { mbKeepZeroBytes = true; }

    // Whether what is moved now lies inside another object of the stream, and so has no file of its own.
    [[nodiscard]] bool IsNested() const { return mDepth > 0; }

    // Stays set after Close.
    [[nodiscard]] bool HasFailed() const { return mbFailed; }
    void Fail(std::string_view message);

    // Fails the stream unless the condition holds. Answers whether the stream is still good.
    bool Require(bool condition, std::string_view message) {
        if (!condition) [[unlikely]]
            Fail(message);
        return !mbFailed;
    }

    // Only differences between positions mean anything.
    [[nodiscard]] int GetPosition() const { return static_cast<int>(mPosition); }

    // What a reader has left, in the innermost block or else in the file.
    [[nodiscard]] std::size_t GetRemaining() const { return mLimit - mPosition; }

    // What a writer has collected so far.
    [[nodiscard]] ByteSpan GetBody() const { return mData; }

    // These answer the true count. Reading short does not fail the stream.
    int WriteData(ByteSpan data);
    int ReadData(WritableByteSpan buffer);

    // Moving values in the stream's direction
    void SerializeBytes(WritableByteSpan bytes);

    // A number, an enumeration or a record of them, as its bytes in memory.
    template <PlainData T>
    void SerializeRaw(T& value) {
        static_assert(!std::is_same_v<T, bool>, "A bool is stored as a character");
        if (GetRemaining() < sizeof value || IsWriting()) return SerializeBytes(WritableBytesOf(value));
        value = LoadBytes<T>(mData.data() + mPosition);
        mPosition += sizeof value;
    }

    void SerializeBool(bool& value);

    // Reading cuts the text at a zero byte. A stored length of 0 leaves the string as it was.
    void SerializeString(String& text);

    // A text for tools: an empty one is written, and whatever is there is skipped.
    void SerializeDebugString();

    // `size` bytes, where the size comes from the stream itself. A reader checks it before it makes room.
    void SerializeBuffer(Bytes& buffer, std::int64_t size);

    // The number of elements that follow, each of at least that many bytes. On false, the count is 0.
    bool SerializeCount(int& count, std::size_t minElementSize = 1);

    // The same test for a count that was stored elsewhere. Elements of no bytes, such as pointers, share a
    // fixed allowance of memory per stream, from which each takes its size in memory and at least a
    // pointer's.
    bool CheckCount(std::int64_t count, std::size_t minElementSize = 1, std::size_t memorySize = 0);

    // An object of a type that the stream has named. Null, with the stream failed, when there can be none.
    [[nodiscard]] OwnedObject NewObject(const MetaClassDescription& type);

    // Prefer Block. A reader cannot read beyond a block's end, and EndBlock skips what it left.
    void BeginBlock();
    void EndBlock();

    // For readers.
    void SkipBytes(int count);
    void SkipToEndOfBlock();

    // The version table
    [[nodiscard]] const std::vector<MetaVersionInfo>& GetVersionTable() const { return mVersionTable; }
    [[nodiscard]] const MetaVersionInfo* FindVersionInfo(const MetaClassDescription& type) const;
    void AddVersionInfo(const SerializedVersionInfo& record);

    // The layout in which this stream holds the type. A writer enters the type in its table; a reader that
    // has no entry or no record for it fails, and answers null.
    const SerializedVersionInfo* GetLayout(const MetaClassDescription& type) {
        const SerializedVersionInfo* known =
            type.GetIndex() < mLayouts.size() ? mLayouts[type.GetIndex()] : nullptr;
        return known ? known : ResolveLayout(type);
    }

    // Only the callback pushed last is asked.
    void PushMissingMemberCallback(MissingMemberCallback callback);
    void PopMissingMemberCallback();
    bool OfferMissingMember(const SerializedVersionInfo::MemberDesc& member);

private:
    static constexpr int kMaxDepth = 256;

    void Reset(std::string_view name, Mode mode);
    bool OpenForReading(int offset, int end);
    bool OpenForWriting(std::string_view name);
    bool ReadHeader(Bytes file);
    void ReadVersionTable(bool namesTypesByText);
    bool StoreFile(ByteSpan file) const;
    const SerializedVersionInfo* ResolveLayout(const MetaClassDescription& type);

    // The next bytes of a reader; none, with the stream failed, when it has fewer.
    ByteSpan Take(std::int64_t count);

    // A reader's whole file, deciphered; or a writer's body.
    Bytes mData;
    std::size_t mPosition = 0;
    std::size_t mLimit = 0;
    // For each open block: a reader's limit outside it, or the position of a writer's length field.
    std::vector<std::size_t> mBlocks;

    std::vector<MetaVersionInfo> mVersionTable;
    // By the index of the type.
    std::vector<const SerializedVersionInfo*> mLayouts;
    std::vector<MissingMemberCallback> mMissingMemberCallbacks;

    String mFileName;
    String mDirectoryName;
    Mode mMode = eRead;
    int mDepth = 0;
    std::int64_t mEmptyElementMemory = 0;
    bool mbFileToStore = false;
    bool mbFailed = false;
    bool mbPlainForm = false;
    bool mbKeepZeroBytes = false;
    int mFileOffset = 0;
};

KESTRUNE_REFLECT(struct, MetaStream::MetaVersionInfo);

}  // namespace kestrune
