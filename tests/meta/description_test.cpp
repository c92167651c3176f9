#include "meta/test_types.h"
#include "support/meta_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

struct Shape {
    virtual ~Shape() = default;
    [[nodiscard]] virtual int GetCorners() const = 0;
};

// The compiler puts the polymorphic base first, whatever the order here.
struct Tile : UID::Owner, Shape {
    Tile() = default;
    Tile(const Tile&) = delete;
    [[nodiscard]] int GetCorners() const override { return 4; }
};

KESTRUNE_REFLECT_OPAQUE(class, Shape);
KESTRUNE_REFLECT(class, Tile);

void Describe(TypeBuilder<Tile>& type) {
    type.Base<UID::Owner>().Base<Shape>();
}

class Description : public MetaFixture {};

TEST_F(Description, NamesAreThoseOfTheFileFormat) {
    const auto& type = TypeOf<Map<ULong, DCArray<Ptr<Lantern>>>>();
    EXPECT_EQ(
        type.GetFullName(),
        "class Map<unsigned long,class DCArray<class Ptr<class Lantern> >,struct std::less<unsigned long> >");
    EXPECT_EQ(type.GetTypeSymbol(), Symbol("Map<unsignedlong,DCArray<Ptr<Lantern>>,less<unsignedlong>>"));
    for (const Symbol name : {type.GetTypeSymbol(), Symbol(type.GetFullName()),
                              Symbol("Map<unsigned long,DCArray<Ptr<Lantern> >,less<unsigned long> >")}) {
        EXPECT_EQ(MetaClassDescription::FindBySymbol(name), &type);
    }
    EXPECT_EQ(TypeOf<DArray<Lantern*>>().GetFullName(), "class DArray<class Lantern *>");
    EXPECT_EQ(TypeOf<WeakPtr<Lantern>>().GetFullName(), "class WeakPtr<class Lantern,4096>");
    EXPECT_EQ(Meta::ApplyTypeRenames("Map<D3DTexture,D3DTexture>"), "Map<K3Texture,D3DTexture>");
}

TEST_F(Description, ExtensionsFindTypes) {
    RegisterTypes<Lantern>();
    const MetaClassDescription& sound = DefineRuntimeType<int>("SoundData").GetDescription();
    EXPECT_EQ(MetaClassDescription::FindByExtension("LANTERN"), &TypeOf<Lantern>());
    EXPECT_EQ(MetaClassDescription::FindByExtension("wav"), &sound);
    EXPECT_EQ(MetaClassDescription::FindByExtension("WAV"), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension(""), nullptr);
}

TEST_F(Description, CastsAgreeWithTheCompiler) {
    Tile tile;
    EXPECT_EQ(RefTo(tile).As<UID::Owner>(), static_cast<UID::Owner*>(&tile));
    EXPECT_EQ(RefTo(tile).As<Shape>(), static_cast<Shape*>(&tile));
    EXPECT_EQ(RefTo(tile).As<int>(), nullptr);
    EXPECT_TRUE(TypeOf<Tile>().FindMember("Baseclass_UID::Owner"));
    EXPECT_FALSE(TypeOf<Tile>().FindMember("miUniqueID"));
    EXPECT_TRUE(TypeOf<Tile>().IsDerivedFrom(&TypeOf<Shape>()));
    EXPECT_FALSE(TypeOf<Shape>().IsDerivedFrom(&TypeOf<Tile>()));

    Set<int> set;
    const ObjectRef whole = DynamicRefTo<ContainerInterface>(set);
    EXPECT_EQ(whole.mpObject, &set);
    EXPECT_EQ(whole.mpType, &TypeOf<Set<int>>());
}

TEST_F(Description, TheLifeCycleFollowsWhatTheTypeCanDo) {
    EXPECT_FALSE(TypeOf<Shape>().New());
    EXPECT_EQ(*static_cast<Quaternion*>(TypeOf<Quaternion>().New().get()), (Quaternion{0, 0, 0, 1}));

    Tile source;
    source.miUniqueID = 5;
    alignas(Tile) std::byte memory[sizeof(Tile)];
    ASSERT_TRUE(TypeOf<Tile>().CopyConstruct(memory, &source));
    EXPECT_EQ(reinterpret_cast<Tile*>(memory)->miUniqueID, UID::InvalidID);
    TypeOf<Tile>().Destroy(memory);

    ExtendType<Tile>().Refuse(LifeCycle::kAll);
    EXPECT_FALSE(TypeOf<Tile>().New());
    EXPECT_FALSE(TypeOf<Tile>().CopyConstruct(memory, &source));
}

TEST_F(Description, ARuntimeTypeKeepsItsBlanksAndItsAddress) {
    const auto define = [] {
        return &DefineRuntimeType<ScriptEnum>("ScriptEnum:Voice Type")
                    .Member("mCurValue", &ScriptEnum::mCurValue)
                    .GetDescription();
    };
    const MetaClassDescription* type = define();
    const OwnedObject survivor = type->New();
    EXPECT_EQ(type->GetTypeSymbol(), Symbol("ScriptEnum:Voice Type"));

    Meta::ShutdownRegistry();
    EXPECT_EQ(MetaClassDescription::FindBySymbol("ScriptEnum:Voice Type"), nullptr);
    EXPECT_EQ(FindType<int>(), nullptr);
    EXPECT_EQ(define(), type);
    EXPECT_EQ(define()->GetMembers().size(), 1u);
}

TEST_F(Description, ContainersInstallExactlyTheirOperations) {
    const auto installedOn = [](const MetaClassDescription& type) {
        std::vector<int> ids;
        for (int id = 0; id < MetaClassDescription::kOperationCount; ++id) {
            if (type.GetOperation(id).mpThunk) ids.push_back(id);
        }
        return ids;
    };
    EXPECT_THAT(installedOn(TypeOf<DCArray<int>>()), ElementsAre(4, 9, 10, 15, 20, 23));
    EXPECT_THAT(installedOn(TypeOf<Map<int, int>>()), ElementsAre(4, 15, 20));
    EXPECT_THAT(installedOn(TypeOf<Set<int>>()), ElementsAre(4, 20));
    EXPECT_THAT(installedOn(TypeOf<List<int>>()), ElementsAre(15, 20));
}

}  // namespace
}  // namespace kestrune
