#include "meta/registry/core_types.h"

#include "files/archive_format.h"
#include "files/file_system.h"
#include "meta/callback.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

constexpr std::uint32_t kPlainValue = ClassFlag::kUnblocked | ClassFlag::kValue;

template <class T>
using Components = std::array<float, sizeof(T) / sizeof(float)>;

template <class T>
void PrintComponents(const T& value, String& text) {
    text.clear();
    for (const float component : std::bit_cast<Components<T>>(value)) text += String(component) + ',';
    text.pop_back();
}

// A text with too few commas repeats its last number.
template <class T>
void ParseComponents(T& value, const String& text) {
    Components<T> components;
    String rest = text;
    for (float& component : components) {
        component = rest.ToFloat();
        rest.erase(0, rest.find(',') + 1);
    }
    value = std::bit_cast<T>(components);
}

template <class T>
void DescribeComponents(TypeBuilder<T>& type) {
    type.AddFlags(kPlainValue)
        .On(Meta::ToString, PrintComponents<T>)
        .On(Meta::FromString, ParseComponents<T>);
}

// The same bytes as member by member, but without an entry in the version table.
template <class T>
void StoreRaw(TypeBuilder<T>& type) {
    type.On(Meta::Serialize, [](T& value, MetaStream& stream) { stream.SerializeRaw(value); });
}

template <class T>
void DescribeRect(TypeBuilder<TRect<T>>& type) {
    type.AddFlags(ClassFlag::kUnblocked)
        .Member("left", &TRect<T>::left)
        .Member("right", &TRect<T>::right)
        .Member("top", &TRect<T>::top)
        .Member("bottom", &TRect<T>::bottom);
}

void CompareVectors(const Vector3& v, Meta::EquivalenceArgs& args) {
    args.mResult = DistanceSquared(v, *static_cast<const Vector3*>(args.mpCompareTo)) < 1e-8f;
}

void ComparePolars(const Polar& a, Meta::EquivalenceArgs& args) {
    const auto& b = *static_cast<const Polar*>(args.mpCompareTo);
    args.mResult = FloatAbs(a.mR - b.mR) <= kEpsilon && FloatAbs(a.mTheta - b.mTheta) <= kEpsilon &&
                   FloatAbs(a.mPhi - b.mPhi) <= kEpsilon;
}

}  // namespace

void Describe(TypeBuilder<Vector2>& type) {
    type.AddFlags(kPlainValue).Member("x", &Vector2::x).Member("y", &Vector2::y);
}

void Describe(TypeBuilder<Vector3>& type) {
    type.Member("x", &Vector3::x).Member("y", &Vector3::y).Member("z", &Vector3::z);
    type.On(Meta::Equivalence, CompareVectors).On(Meta::Interpolate, Meta::InterpolateLinearly<Vector3>);
    DescribeComponents(type);
    StoreRaw(type);
}

void Describe(TypeBuilder<Quaternion>& type) {
    type.Member("x", &Quaternion::x)
        .Member("y", &Quaternion::y)
        .Member("z", &Quaternion::z)
        .Member("w", &Quaternion::w);
    type.On(Meta::Equivalence, Meta::CompareWithOperator<Quaternion>);
    DescribeComponents(type);
    StoreRaw(type);
}

void Describe(TypeBuilder<Color>& type) {
    type.Member("r", &Color::r).Member("g", &Color::g).Member("b", &Color::b).Member("a", &Color::a);
    type.On(Meta::Equivalence, Meta::CompareWithOperator<Color>);
    DescribeComponents(type);
}

void Describe(TypeBuilder<Transform>& type) {
    type.Member("mRot", &Transform::mRot).Member("mTrans", &Transform::mTrans);
}

void Describe(TypeBuilder<BoundingBox>& type) {
    type.AddFlags(ClassFlag::kUnblocked)
        .Member("mMin", &BoundingBox::mMin)
        .Member("mMax", &BoundingBox::mMax);
}

void Describe(TypeBuilder<Sphere>& type) {
    type.Member("mCenter", &Sphere::mCenter).Member("mRadius", &Sphere::mRadius);
}

void Describe(TypeBuilder<Polar>& type) {
    type.Member("mR", &Polar::mR).Member("mTheta", &Polar::mTheta).Member("mPhi", &Polar::mPhi);
    type.On(Meta::Equivalence, ComparePolars);
}

void Describe(TypeBuilder<Range>& type) {
    type.AddFlags(ClassFlag::kUnblocked).Member("min", &Range::min).Member("max", &Range::max);
}

void Describe(TypeBuilder<TRange<float>>& type) {
    type.AddFlags(kPlainValue).Member("min", &TRange<float>::min).Member("max", &TRange<float>::max);
}

void Describe(TypeBuilder<Rect>& type) {
    DescribeRect(type);
}

void Describe(TypeBuilder<TRect<float>>& type) {
    DescribeRect(type);
}

void Describe(TypeBuilder<UID::Generator>& type) {
    type.Member("miNextUniqueID", &UID::Generator::miNextUniqueID);
}

void Describe(TypeBuilder<UID::Owner>& type) {
    type.Member("miUniqueID", &UID::Owner::miUniqueID, MemberFlag::kEditorHidden);
}

void Describe(TypeBuilder<DateStamp>& type) {
    type.Member("mSec", &DateStamp::mSec)
        .Member("mMin", &DateStamp::mMin)
        .Member("mHour", &DateStamp::mHour)
        .Member("mMday", &DateStamp::mMday)
        .Member("mMon", &DateStamp::mMon)
        .Member("mYear", &DateStamp::mYear)
        .Member("mWday", &DateStamp::mWday)
        .Member("mYday", &DateStamp::mYday)
        .Member("mIsdst", &DateStamp::mIsdst);
}

// Described so that a holder can make and delete them; nothing stores them. Only this file registers them.
KESTRUNE_REFLECT_OPAQUE(struct, FileSysBase::ThreadData);
// An archive's entry record, under its name in the archive class.
void Describe(TypeBuilder<ArchiveHeader::FileInfo>&) {}
constexpr std::string_view TypeName(TypeTag<ArchiveHeader::FileInfo>) {
    return "class KSArchive::FileInfo";
}

void RegisterCoreTypes() {
    RegisterTypes<bool, char, unsigned char, short, unsigned short, int, unsigned, Long, ULong, UInt64, float,
                  double>();
    RegisterTypes<String, DebugString, Symbol, Flags, EnumBase, ScriptEnum, UID::Generator, UID::Owner,
                  DateStamp>();
    RegisterTypes<Vector2, Vector3, Quaternion, Color, Transform, BoundingBox, Sphere, Polar>();
    RegisterTypes<Range, Rect, TRange<float>, TRect<float>, PerfCounter, PerfCounter::ChildCallInfo>();

    RegisterTypes<DCArray<bool>, DCArray<unsigned short>, DCArray<int>, DCArray<ULong>, DCArray<float>>();
    RegisterTypes<DCArray<Vector3>, DCArray<Color>, DCArray<String>, DCArray<DCArray<String>>>();
    RegisterTypes<DArray<bool>, DArray<int>, SArray<int, 3>, SArray<int, 4>, SArray<float, 3>>();
    RegisterTypes<Map<String, bool>, Map<String, int>, Map<String, float>, Map<String, String>,
                  Map<Symbol, bool>>();
    RegisterTypes<Map<int, int>, Map<int, float>, Map<int, String>, Set<int>, Set<String>>();

    RegisterTypes<MetaStream::MetaVersionInfo, SerializedVersionInfo, SerializedVersionInfo::MemberDesc,
                  StoredVersions, FunctionBase, FileSysBase::ThreadData, ArchiveHeader::FileInfo>();
}

}  // namespace kestrune
