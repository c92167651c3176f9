// The spelling of type names. Files hold hashes of these texts, so every blank matters.

#pragma once

#include <initializer_list>
#include <string_view>

#include "meta/class_description.h"

namespace kestrune::Meta {

// Without "class ", "struct ", "std::" and blanks.
[[nodiscard]] String NormalizeTypeName(std::string_view name);

// The same, but with its blanks.
[[nodiscard]] String RemoveTypeKeywords(std::string_view name);

// Brings a name from an old file up to date.
[[nodiscard]] String ApplyTypeRenames(std::string_view name);

// A type that an old file names by text: tried as it stands, normalised, and renamed.
[[nodiscard]] const MetaClassDescription* FindTypeByStoredName(std::string_view name);

// ("class DCArray", {"class Handle<class Chore>"}) gives "class DCArray<class Handle<class Chore> >".
[[nodiscard]] String TemplateName(std::string_view name, std::initializer_list<std::string_view> arguments);

// The full name of T, which may be incomplete.
template <class T>
[[nodiscard]] String NameOf() {
    if constexpr (std::is_pointer_v<T>) {
        return NameOf<std::remove_pointer_t<T>>() + " *";
    } else {
        return String(TypeName(TypeTag<T>{}));
    }
}

}  // namespace kestrune::Meta
