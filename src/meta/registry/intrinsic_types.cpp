// The leaves of every object. Which type has which operation looks arbitrary, but what a save game holds
// depends on it: a type without Equivalence never compares equal, and one without ObjectState never looks
// changed.

#include <cstdlib>

#include "meta/describe.h"

namespace kestrune {
namespace {

template <class T>
const T& TargetOf(Meta::InterpolateArgs args) {
    return *static_cast<const T*>(args.mpTarget);
}

template <class T>
void DescribeStored(TypeBuilder<T>& type) {
    type.AddFlags(ClassFlag::kUnblocked | ClassFlag::kValue);
    if constexpr (std::is_same_v<T, bool>) {
        type.On(Meta::Serialize, [](bool& value, MetaStream& stream) { stream.SerializeBool(value); });
    } else {
        type.On(Meta::Serialize, [](T& value, MetaStream& stream) { stream.SerializeRaw(value); });
    }
}

// By its bits, so 0.0 and -0.0 differ and a NaN equals itself.
template <class T>
void DescribeComparable(TypeBuilder<T>& type) {
    DescribeStored(type);
    type.On(Meta::Equivalence, [](const T& value, Meta::EquivalenceArgs& args) {
        args.mResult = std::memcmp(&value, args.mpCompareTo, sizeof value) == 0;
    });
    type.On(Meta::ObjectState, [](const T& value, Meta::ObjectStateArgs& args) {
        args.mCrc = CRC32(args.mCrc, BytesOf(value));
    });
}

// Unsigned 32-bit values print as signed ones.
template <class T>
void PrintInteger(const T& value, String& text) {
    text = String(static_cast<int>(value));
}

template <class T>
void ParseInteger(T& value, const String& text) {
    value = static_cast<T>(text.ToInt());
}

// A negative number wraps; one that is too large for 32 bits gives the largest.
void ParseULong(ULong& value, const String& text) {
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    value = InRange<long long>(number, -0xFFFFFFFFll, 0xFFFFFFFFll) ? static_cast<std::uint32_t>(number)
                                                                    : UINT32_MAX;
}

void ParseBool(bool& value, const String& text) {
    value = text == "true" || text == "1" || text == "True" || text == "TRUE" || text == "t" || text == "T";
}

template <class T, class Integer>
void InterpolateInteger(T& value, Meta::InterpolateArgs args) {
    using Limits = std::numeric_limits<Integer>;
    const double exact = Lerp<double>(value, TargetOf<T>(args), args.mFactor);
    value = static_cast<Integer>(Clamp<double>(exact, Limits::min(), Limits::max()));
}

template <class T>
void SwitchHalfway(T& value, Meta::InterpolateArgs args) {
    if (args.mFactor >= 0.5f) value = TargetOf<T>(args);
}

template <class T>
void AddTextToState(const T& text, Meta::ObjectStateArgs& args) {
    args.mCrc = CRC32(args.mCrc, AsBytes(text));
}

template <class T>
void DescribeText(TypeBuilder<T>& type) {
    type.On(Meta::ToString, [](const T& value, String& text) { text = value; })
        .On(Meta::FromString, [](T& value, const String& text) { value.assign(text); })
        .On(Meta::ObjectState, AddTextToState<T>);
}

// Converts from the one type that it can, and otherwise fails as the default would.
template <class T, class Source>
bool AssignFrom(T& value, ValueRef source) {
    const Source* from = source.As<Source>();
    if (from) value = T(*from);
    return from != nullptr;
}

bool ConvertToInt(int& value, ValueRef source) {
    const Flags* flags = source.As<Flags>();
    if (flags) value = flags->mFlags;
    return flags || AssignFrom<int, unsigned>(value, source);
}

void SerializeSymbol(Symbol& symbol, MetaStream& stream) {
    if (stream.IsWriting()) stream.GetLayout(TypeOf<Symbol>());
    stream.SerializeRaw(symbol.mCrc64);
    stream.SerializeDebugString();
}

}  // namespace

void Describe(TypeBuilder<bool>& type) {
    DescribeComparable(type);
    type.On(Meta::ToString, [](bool value, String& text) { text = value ? "True" : "False"; })
        .On(Meta::FromString, ParseBool)
        .On(Meta::Interpolate, SwitchHalfway<bool>);
}

void Describe(TypeBuilder<char>& type) {
    DescribeComparable(type);
}

void Describe(TypeBuilder<unsigned char>& type) {
    DescribeComparable(type);
    type.On(Meta::ToString, PrintInteger<unsigned char>);
}

void Describe(TypeBuilder<short>& type) {
    DescribeComparable(type);
}

void Describe(TypeBuilder<unsigned short>& type) {
    DescribeComparable(type);
    type.On(Meta::ToString, PrintInteger<unsigned short>);
}

void Describe(TypeBuilder<int>& type) {
    DescribeComparable(type);
    type.On(Meta::ToString, PrintInteger<int>)
        .On(Meta::FromString, ParseInteger<int>)
        .On(Meta::ConvertFrom, ConvertToInt)
        .On(Meta::Interpolate, InterpolateInteger<int, int>)
        .On(Meta::MouseWheel, Meta::DoNothing);
}

void Describe(TypeBuilder<unsigned int>& type) {
    DescribeStored(type);
    type.On(Meta::ToString, PrintInteger<unsigned>).On(Meta::FromString, ParseInteger<unsigned>);
}

void Describe(TypeBuilder<Long>& type) {
    DescribeComparable(type);
    type.On(Meta::ToString, PrintInteger<Long>);
}

void Describe(TypeBuilder<ULong>& type) {
    DescribeComparable(type);
    type.On(Meta::ToString, PrintInteger<ULong>)
        .On(Meta::FromString, ParseULong)
        .On(Meta::ConvertFrom, AssignFrom<ULong, int>)
        .On(Meta::Interpolate, InterpolateInteger<ULong, std::uint32_t>);
}

void Describe(TypeBuilder<UInt64>& type) {
    DescribeStored(type);
}

void Describe(TypeBuilder<float>& type) {
    DescribeComparable(type);
    type.On(Meta::ToString, [](float value, String& text) { text = String(value); })
        .On(Meta::FromString, [](float& value, const String& text) { value = text.ToFloat(); })
        .On(Meta::Interpolate, Meta::InterpolateLinearly<float>)
        .On(Meta::MouseWheel, Meta::DoNothing);
}

void Describe(TypeBuilder<double>& type) {
    DescribeComparable(type);
}

void Describe(TypeBuilder<String>& type) {
    DescribeText(type);
    type.AddFlags(ClassFlag::kValue)
        .On(Meta::Serialize, [](String& text, MetaStream& stream) { stream.SerializeString(text); })
        .On(Meta::Equivalence, Meta::CompareWithOperator<String>)
        .On(Meta::Interpolate, SwitchHalfway<String>);
}

void Describe(TypeBuilder<DebugString>& type) {
    DescribeText(type);
    type.On(Meta::Serialize, [](DebugString&, MetaStream& stream) { stream.SerializeDebugString(); })
        .On(Meta::ConvertFrom, AssignFrom<DebugString, String>);
}

void Describe(TypeBuilder<Symbol>& type) {
    type.AddFlags(ClassFlag::kUnblocked)
        .Member("mCrc64", &Symbol::mCrc64)
        .MemberWithoutStorage<DebugString>("mToolString");
    type.On(Meta::Serialize, SerializeSymbol)
        .On(Meta::ConvertFrom, AssignFrom<Symbol, String>)
        .On(Meta::ToString, [](Symbol symbol, String& text) { text = symbol.AsString(); })
        .On(Meta::FromString, &Symbol::Set)
        .On(Meta::AddToPanel, Meta::DoNothing);
}

void Describe(TypeBuilder<Flags>& type) {
    type.AddFlags(ClassFlag::kUnblocked).Member("mFlags", &Flags::mFlags);
    type.On(Meta::ConvertFrom, AssignFrom<Flags, int>).On(Meta::AddToPanel, Meta::DoNothing);
}

}  // namespace kestrune
