#include "props/post_load_queue.h"
#include "resource/obj_cache_mgr.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class PropertyFiles : public ResourceFixture {
protected:
    static ByteWriter Members(int version, const std::vector<String>& parents = {}, std::uint32_t flags = 0) {
        ByteWriter list;
        list.U32(parents.size());
        for (const String& parent : parents) list.Text(parent);
        return ByteWriter().I32(version).U32(flags).Block(list);
    }

    // In the form that names types and keys by text.
    static ByteWriter Group(std::string_view type, std::string_view key, const ByteWriter& value) {
        return ByteWriter().Text(type).I32(1).Text(key).Raw(value.Get());
    }

    // An enumeration that a script defines.
    static const MetaClassDescription& ScriptEnumType(const String& name) {
        return DefineRuntimeType<ScriptEnum>(name)
            .Member("mCurValue", &ScriptEnum::mCurValue)
            .GetDescription();
    }

    // A set with the parents, whose one key is its own name.
    void WriteSet(const String& name, const std::vector<String>& parents, std::uint32_t flags = 0) {
        const ByteWriter keys = ByteWriter().I32(1).Raw(Group("int", name, ByteWriter().I32(1)).Get());
        mGame.Write(name, MakeCurrentStreamFile(Members(0, parents, flags).Block(keys).Get()));
    }
};

TEST_F(PropertyFiles, AreExactToTheByte) {
    PropertySet set, text;
    set.Set("abc", 7);
    set.GetOrCreateKeyInfo("without a value");
    set.mPropertyFlags.Set(PropertySet::kAwaitsPostLoad);
    EXPECT_EQ(WriteStreamFile(RefTo(set)),
              Hex("AA DE AF 64, 03 00 00 00, D2 15 9F 6B 4F DC 75 CD D7 C9 2A 4A,"
                  "41 16 D7 79 B9 3C 28 84 A7 DB 4A 1D, B0 9F D8 63 34 02 4F 00 62 C7 D8 CB,"
                  "01 00 00 00, 00 00 00 00, 08 00 00 00 00 00 00 00, 28 00 00 00, 01 00 00 00,"
                  "7D F9 F0 A7 2E C5 D7 99 00 00 00 00, 01 00 00 00,"
                  "55 08 0E 9A 34 1A 50 66 00 00 00 00, 07 00 00 00"));

    // A set that promises an embedded one writes an empty set after its keys.
    PropertySet promising;
    promising.mPropertyFlags.Set(PropertySet::kHasEmbeddedSet);
    EXPECT_EQ(WriteBody(RefTo(promising)),
              Hex("01 00 00 00, 00 04 00 00, 08 00 00 00 00 00 00 00, 20 00 00 00, 00 00 00 00,"
                  "01 00 00 00, 00 00 00 00, 08 00 00 00 00 00 00 00, 08 00 00 00 00 00 00 00"));

    text.Set("abc", String(500, 'x'));
    const Bytes file = WriteStreamFile(RefTo(text));
    EXPECT_EQ(file.size(), 600u);
    EXPECT_EQ(CRC32(0, file), 0x491C270Eu);
}

TEST_F(PropertyFiles, CarryEveryKindOfValue) {
    const MetaClassDescription& voice = ScriptEnumType("ScriptEnum:Voice Type");
    const ScriptEnum alto{"alto"};
    PropertySet set, readBack;
    set.mPropertyFlags.Set(PropertySet::kHasEmbeddedSet);
    set.SetKeyValue("voice", {&alto, &voice});
    set.Set("chore", Handle<Chore>("wave.chore"));
    set.Set("inner", PropertySet());
    set.GetKeyValuePtr<PropertySet>("inner")->Set("deep", 2.5f);

    ASSERT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(set))));
    EXPECT_EQ(readBack.GetKeyType("voice"), &voice);
    EXPECT_EQ(readBack.Get<Handle<Chore>>("chore").GetObjectName(), "wave.chore");
    EXPECT_EQ(readBack.GetKeyValuePtr<PropertySet>("inner")->Get<float>("deep"), 2.5f);
    EXPECT_EQ(WriteBody(RefTo(readBack)), WriteBody(RefTo(set)));
}

// A set whose values are of more types than a reader's version table takes is not written: a save of it
// would replace the slot with a file that never loads.
TEST_F(PropertyFiles, OfMoreTypesThanAReaderTakesAreNotWritten) {
    const ScriptEnum value{"on"};
    PropertySet set, readBack;
    const auto addTypes = [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const String name = String("ScriptEnum:Switch ").append(std::to_string(i));
            set.SetKeyValue(Symbol(name), {&value, &ScriptEnumType(name)});
        }
    };
    addTypes(0, 990);
    EXPECT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(set))));
    EXPECT_EQ(readBack.GetKeys(KeyScope::eLocal).size(), 990u);

    addTypes(990, 1000);
    MetaStream stream;
    stream.OpenMemoryForWriting();
    EXPECT_FALSE(Succeeded(Meta::Serialize(RefTo(set), stream)));
    EXPECT_TRUE(stream.CloseToMemory().empty());
    EXPECT_THAT(mConsole.GetText(), HasSubstr("The version table is too long."));
}

// The flag that keeps a set from being stored is stored itself. It refuses a file of the set's own, but a set
// inside another object, which a file may give it, is written as it was read.
TEST_F(PropertyFiles, ASetThatRefusesAFileOfItsOwnIsStoredInsideAnother) {
    PropertySet refused;
    refused.mPropertyFlags.Set(PropertySet::kNotSerialized);
    MetaStream writer;
    writer.OpenMemoryForWriting();
    EXPECT_EQ(Meta::Serialize(refused, writer), MetaResult::eNotHandled);

    const ByteWriter inner =
        Members(0, {"parent.prop"}, PropertySet::kNotSerialized)
            .Block(ByteWriter().I32(1).Raw(Group("int", "deep", ByteWriter().I32(2)).Get()));
    const ByteWriter keys = ByteWriter()
                                .I32(2)
                                .Raw(Group("class PropertySet", "inner", inner).Get())
                                .Raw(Group("int", "after", ByteWriter().I32(3)).Get());
    WriteSet("parent.prop", {});
    PropertySet set, readBack;
    ASSERT_TRUE(ReadBody(set, Members(0).Block(keys)));
    ASSERT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(set))));
    const PropertySet* stored = readBack.GetKeyValuePtr<PropertySet>("inner");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mPropertyFlags, PropertySet::kNotSerialized);
    EXPECT_EQ(stored->Get<int>("deep"), 2);
    EXPECT_EQ(stored->GetParentList().size(), 1u);
    EXPECT_EQ(readBack.Get<int>("after"), 3);
    EXPECT_EQ(WriteBody(RefTo(readBack)), WriteBody(RefTo(set)));
}

TEST_F(PropertyFiles, AClashDropsOneValueAndAnUnknownTypeTheRest) {
    ByteWriter keys;
    keys.I32(4).Raw(Group("class String", "clash", ByteWriter().Text("dropped")).Get());
    keys.Raw(Group("class Handle<class D3DTexture>", "renamed", ByteWriter().Text("a.d3dtx")).Get());
    keys.Raw(Group("Mystery", "unknown", ByteWriter().I32(1)).Get());
    keys.Raw(Group("int", "after", ByteWriter().I32(1)).Get());

    PropertySet set;
    set.Set("clash", 5);
    EXPECT_FALSE(ReadBody(set, Members(0).Block(keys)));
    EXPECT_EQ(set.GetKeys(KeyScope::eLocal), (std::set<Symbol>{"clash", "renamed"}));
    EXPECT_EQ(set.Get<int>("clash"), 5);
    EXPECT_EQ(set.Get<Handle<K3Texture>>("renamed").GetObjectName(), "a.d3dtx");
}

// A reader that can neither find nor make a script's type loses its keys, and the others, which come first,
// stay.
TEST_F(PropertyFiles, LoseOnlyTheKeysOfAScriptsTypeWhileItIsUnknown) {
    const MetaClassDescription& difficulty = ScriptEnumType("ScriptEnum:Difficulty");
    const ScriptEnum hard{"hard"};
    PropertySet set, readBack;
    set.SetKeyValue("difficulty", {&hard, &difficulty});
    set.Set("coins", 3);
    set.Set("volume", 0.5f);
    set.Set("name", String("Ada"));
    set.Set("seen", true);

    Bytes body = WriteBody(RefTo(set));
    const Symbol known("ScriptEnum:Difficulty"), unknown("ScriptEnum:Not Defined Yet");
    const ByteSpan crc = BytesOf(known.mCrc64), other = BytesOf(unknown.mCrc64);
    const auto stored = std::search(body.begin(), body.end(), crc.begin(), crc.end());
    ASSERT_NE(stored, body.end());
    std::copy(other.begin(), other.end(), stored);
    // Nor is the type made for the keys: the file's table of versions does not name it.
    static int made;
    made = 0;
    PropertySet::SetStoredTypeMaker([](Symbol, std::uint32_t) -> const MetaClassDescription* {
        ++made;
        return nullptr;
    });
    EXPECT_FALSE(ReadBody(readBack, ByteWriter().Raw(body)));
    PropertySet::SetStoredTypeMaker(nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(readBack.GetKeys(KeyScope::eLocal), (std::set<Symbol>{"coins", "volume", "name", "seen"}));
}

// The preferences are used as they were read, up to any damage: no key may then hold what the file did not
// give whole, a volume of 0 or an empty text.
TEST_F(PropertyFiles, KeepNoValueThatDamageCutShort) {
    const std::pair<const char*, ByteWriter> cases[] = {
        {"a text longer than the data", Group("class String", "name", ByteWriter().I32(1000).Raw("Ada"))},
        {"a number that the block cuts short", Group("float", "volume", ByteWriter().U8(0).U8(0))},
    };
    for (const auto& [damage, group] : cases) {
        PropertySet set;
        ByteWriter keys;
        keys.I32(2).Raw(Group("int", "coins", ByteWriter().I32(3)).Get()).Raw(group.Get());
        EXPECT_FALSE(ReadBody(set, Members(0).Block(keys))) << damage;
        EXPECT_EQ(set.GetKeys(KeyScope::eLocal), (std::set<Symbol>{"coins"})) << damage;
    }
}

// The progress hook runs the game's loading call, a script, which may change any set: a set that is being
// written is written whole, as it stood, whatever the script would do to it.
TEST_F(PropertyFiles, AreWrittenWholeWhateverTheProgressHookWouldDo) {
    static PropertySet* written;
    static void (*change)(PropertySet&);
    const std::pair<const char*, void (*)(PropertySet&)> changes[] = {
        {"clear", [](PropertySet& set) { set.Clear(); }},
        {"remove", [](PropertySet& set) { set.RemoveKey("a"); }},
        {"retype", [](PropertySet& set) { set.Set("a", String(64, 'x')); }},
    };
    // Were it called in a write, it would change the set before its keys are written.
    Meta::SetSerializeProgressHook([] {
        if (written) change(*std::exchange(written, nullptr));
    });
    for (const auto& [name, what] : changes) {
        SCOPED_TRACE(name);
        PropertySet set;
        set.Set("a", Vector3{1, 2, 3});
        set.Set("b", Color{0, 1, 0, 1});
        const Bytes expected = WriteStreamFile(RefTo(set));
        written = &set;
        change = what;
        EXPECT_EQ(WriteStreamFile(RefTo(set)), expected);
        written = nullptr;
    }
    Meta::SetSerializeProgressHook(ObjCacheMgr::UpdateLoadingProgress);
}

TEST_F(PropertyFiles, DamagedOnesDoNotLoad) {
    const auto loads = [&](const ByteWriter& body) {
        mGame.Write("x.prop", MakeCurrentStreamFile(body.Get()));
        return Handle<PropertySet>("x.prop").Revert();
    };
    const auto holding = [](std::string_view type, const ByteWriter& value) {
        return Members(0).Block(ByteWriter().I32(1).Raw(Group(type, "key", value).Get()));
    };
    EXPECT_TRUE(loads(Members(1)));
    EXPECT_FALSE(loads(Members(1).Block(ByteWriter().I32(0x7FFFFFFF))));
    EXPECT_FALSE(loads(holding("int", ByteWriter().U8(1))));
    EXPECT_FALSE(loads(holding("HandleObjectInfo", ByteWriter().I32(0))));

    ByteWriter nested = Members(1);
    for (int depth = 0; depth < 300; ++depth) nested = holding("PropertySet", nested);
    EXPECT_FALSE(loads(nested));
}

// A save holds each set with an empty list of parents, and the set keeps them.
TEST_F(PropertyFiles, CanBeStoredWithoutTheirParents) {
    WriteSet("parent.prop", {});
    PropertySet set, orphan;
    set.AddParent(Handle<PropertySet>("parent.prop"));
    set.Set("a", 1);
    orphan.Set("a", 1);
    MetaStream stream;
    stream.OpenMemoryForWriting();
    EXPECT_EQ(set.SerializeWithoutParents(stream), MetaResult::eDone);
    EXPECT_EQ(stream.CloseToMemory(), WriteStreamFile(RefTo(orphan)));
    EXPECT_EQ(set.GetParentList().size(), 1u);
}

TEST_F(PropertyFiles, RegisterWithTheirParentsWhenTheOutermostLoadEnds) {
    WriteSet("child.prop", {"missing.prop", "parent.prop"});
    WriteSet("parent.prop", {"root.prop"});
    // The flags of a loading that a file may hold are of no load of its own.
    WriteSet("root.prop", {}, PropertySet::kAwaitsPostLoad | PropertySet::kHoldsPostLoadLock);
    const Handle<PropertySet> child("child.prop"), parent("parent.prop"), root("root.prop");
    {
        const PropertySetPostLoadQueue::Batch batch;
        ASSERT_TRUE(child.GetObject());
        EXPECT_FALSE(parent.IsLoaded() || child.Unload());
    }
    EXPECT_THAT(root.GetObject()->GetChildren(), ElementsAre(parent.GetObject()));
    EXPECT_TRUE(child.GetObject()->ExistKey("root.prop"));
    for (const Handle<PropertySet>& handle : {child, parent, root}) {
        EXPECT_EQ(handle.GetRecord()->GetLockCount(), handle != child);
        EXPECT_EQ(handle.GetObject()->mPropertyFlags, 0);
    }

    EXPECT_TRUE(parent.Revert());
    EXPECT_THAT(parent.GetObject()->GetChildren(), ElementsAre(child.GetObject()));
    EXPECT_EQ(parent.GetRecord()->GetLockCount(), 1);
    mCache.FlushAll();
    EXPECT_FALSE(root.IsLoaded());
}

TEST_F(PropertyFiles, ThatNameEachOtherLoseOneLink) {
    const std::vector<std::vector<String>> kChains = {
        {"self.prop", "self.prop"}, {"a.prop", "b.prop", "a.prop"}, {"x.prop", "y.prop", "z.prop", "y.prop"}};
    for (const std::vector<String>& chain : kChains) {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) WriteSet(chain[i], {chain[i + 1]});
        mConsole.Clear();
        const Handle<PropertySet> first(chain.front());
        first.GetObject()->Set(chain.front(), 2);
        EXPECT_THAT(mConsole.GetText(), HasSubstr("already a parent"));

        std::size_t linkCount = 0;
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            linkCount += Handle<PropertySet>(chain[i]).GetObject()->GetParentList().size();
        }
        EXPECT_EQ(linkCount, chain.size() - 2);
    }
}

}  // namespace
}  // namespace kestrune
