#include "meta/type_names.h"

namespace kestrune::Meta {
namespace {

constexpr std::pair<std::string_view, std::string_view> kTypeRenames[] = {
    {"D3DTexture", "K3Texture"},
    {"D3DVertexBuffer", "K3VertexBuffer"},
    {"D3DIndexBuffer", "K3IndexBuffer"},
    {"D3DPixelShader", "K3PixelShader"},
};

// No type has a name nearly this long, and normalising takes more than linear time.
constexpr std::size_t kMaxNameLength = 4096;

}  // namespace

String RemoveTypeKeywords(std::string_view name) {
    return String(name.substr(0, kMaxNameLength))
        .ReplaceAll("class ", "")
        .ReplaceAll("struct ", "")
        .ReplaceAll("std::", "");
}

String NormalizeTypeName(std::string_view name) {
    return RemoveTypeKeywords(name).RemoveSpaces();
}

String ApplyTypeRenames(std::string_view name) {
    String result(name);
    for (const auto& [oldName, newName] : kTypeRenames) {
        if (const std::size_t at = result.find(oldName); at != result.npos)
            result.replace(at, oldName.size(), newName);
    }
    return result;
}

const MetaClassDescription* FindTypeByStoredName(std::string_view name) {
    const String normalized = NormalizeTypeName(name);
    for (const Symbol symbol : {Symbol(name), Symbol(normalized), Symbol(ApplyTypeRenames(normalized))}) {
        if (const MetaClassDescription* type = MetaClassDescription::FindBySymbol(symbol)) return type;
    }
    return nullptr;
}

String TemplateName(std::string_view name, std::initializer_list<std::string_view> arguments) {
    String result(name);
    char separator = '<';
    for (const std::string_view argument : arguments) {
        result.append(1, separator).append(argument);
        separator = ',';
    }
    return result.append(result.ends_with('>') ? " >" : ">");
}

}  // namespace kestrune::Meta
