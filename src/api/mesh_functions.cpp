// The groups "LuaMesh" and "LuaTexture": a loaded mesh's vertex count, the blend mode and diffuse texture of
// its triangle sets; a texture's flags, its export as DDS and the conversion of an image file into a texture
// file. Changes hold in the loaded resource, and so for everything that shows it, until it is unloaded. The
// photo functions have nothing to do here and give fixed answers.

#include "api/script_groups.h"
#include "api/typed_object.h"
#include "core/console.h"
#include "files/file_system.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "render/assets/mesh.h"
#include "render/assets/texture.h"
#include "script/conversion.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

D3DMesh* MeshArgument(ScriptCall& call, int index) {
    return LuaToHandle<D3DMesh>(call.GetState(), index, kDefaultExtensionMarker).GetObject();
}

Handle<K3Texture> TextureArgument(ScriptCall& call, int index) {
    return LuaToHandle<K3Texture>(call.GetState(), index, kDefaultExtensionMarker);
}

// MeshGetVertCount(mesh) -> the number of its vertices; 0 without a mesh
int MeshGetVertCount(ScriptCall& call) {
    const D3DMesh* mesh = MeshArgument(call, 1);
    return call.Return(mesh ? mesh->GetVertexCount() : 0);
}

// MeshGetAlphaMode(mesh, index) -> the blend mode of the triangle set at the index, from 0, or nil. The modes
// are 0 normal, 1 alpha, 2 alpha with the alpha test, 3 the alpha test, 4 its inverse, 5 add, 6 multiply, 7
// its inverse, 8 alpha add and 9 alpha subtract
int MeshGetAlphaMode(ScriptCall& call) {
    const D3DMesh* mesh = MeshArgument(call, 1);
    const int index = call.Int(2);
    if (!mesh || !mesh->mTriangleSets.IsValidIndex(index)) return call.Return(Nil{});
    return call.Return(mesh->mTriangleSets[index].GetAlphaMode());
}

// MeshSetAlphaMode(mesh, mode): every triangle set takes the blend mode, which counts only as the second of
// exactly two arguments
int MeshSetAlphaMode(ScriptCall& call) {
    D3DMesh* mesh = MeshArgument(call, 1);
    const int mode = call.GetArgumentCount() == 2 ? call.Int(2) : 0;
    if (mesh) {
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) set.mAlphaMode = mode;
    }
    return call.Return();
}

// MeshSetDiffuseTexture(mesh, texture): every triangle set of the mesh takes the texture
int MeshSetDiffuseTexture(ScriptCall& call) {
    const Handle<K3Texture> texture = TextureArgument(call, 2);
    // The texture's load may run the loading call, whose script may read the mesh again: the mesh is found
    // after.
    if (!texture.GetObject()) return call.Return();
    D3DMesh* mesh = MeshArgument(call, 1);
    if (mesh) mesh->SetDiffuseMap(texture);
    return call.Return();
}

// MeshGetDiffuseTexture(mesh) -> the texture of the first triangle set
int MeshGetDiffuseTexture(ScriptCall& call) {
    const D3DMesh* mesh = MeshArgument(call, 1);
    call.BeginResults();
    const Handle<K3Texture> texture =
        mesh && !mesh->mTriangleSets.IsEmpty() ? mesh->mTriangleSets[0].mhDiffuseMap : Handle<K3Texture>();
    if (!texture.GetObject() || ScriptManager::PushObject(call.GetState(), texture) == 0) call.Push(Nil{});
    return call.GetResultCount();
}

int AnswerFalse(ScriptCall& call) {
    return call.Return(false);
}

int AnswerNil(ScriptCall& call) {
    return call.Return(Nil{});
}

int AnswerNothing(ScriptCall& call) {
    return call.Return();
}

// TextureConvert(image file, destination): writes a mip-mapped, DXT-compressed texture file, by default of
// the image's name in the game data's "Textures" folder
int TextureConvert(ScriptCall& call) {
    const String source = call.Text(1);
    K3Texture texture;
    const bool loaded = texture.Import(source, true, true, false);
    String destination = call.GetArgumentCount() >= 2 ? call.Text(2) : source.FileName();
    destination.SetExtension("d3dtx");
    call.BeginResults();
    FileSysBase* files = FileSysBase::Get();
    // A texture that did not load would only replace a good file with an empty one.
    if (!loaded || !files) return call.Return();
    if (destination.size() > 1 && destination[1] == ':') {
        (void)files->CreateDirectoryTree(destination.Directory());
    } else if (String probe = destination; !files->IsQualifiedPathName(probe)) {
        const String folder = files->GetDirectoryName(DirectoryIndex::eGameData) + "Textures\\";
        // Files are written only into folders that the file system knows.
        (void)files->CreateDirectoryTree(folder);
        destination = folder + destination.FileName();
    }
    MetaStream stream;
    if (!stream.Open(destination, MetaStream::eWrite)) return call.Return();
    if (Meta::Serialize(RegisteredRef(texture), stream) == MetaResult::eFailed || !stream.Close()) {
        stream.Discard();
        return call.Return();
    }
    Log(Channel::kFileSystem, "Created \"{}\".\n", destination);
    return call.Return();
}

// TextureGetMipMapping(texture) -> whether it has mip maps, or nil without a texture
int TextureGetMipMapping(ScriptCall& call) {
    const K3Texture* texture = TextureArgument(call, 1).GetObject();
    return texture ? call.Return(texture->mbIsMipMapped) : call.Return(Nil{});
}

// TextureSetMipMapping(texture, on)
int TextureSetMipMapping(ScriptCall& call) {
    K3Texture* texture = TextureArgument(call, 1).GetObject();
    if (texture) texture->mbIsMipMapped = call.Bool(2);
    return call.Return();
}

// TextureSetFiltering(texture, on)
int TextureSetFiltering(ScriptCall& call) {
    K3Texture* texture = TextureArgument(call, 1).GetObject();
    if (texture) texture->mbIsFiltered = call.Bool(2);
    return call.Return();
}

// TextureExport(texture): a DDS file named like the texture
int TextureExport(ScriptCall& call) {
    const Handle<K3Texture> handle = TextureArgument(call, 1);
    if (const K3Texture* texture = handle.GetObject()) {
        String name = handle.GetObjectName();
        if (!texture->SaveToFile(name.SetExtension("dds")))
            Log("The texture \"{}\" cannot be written.\n", name);
    }
    return call.Return();
}

ScriptFunctionEntry gMeshFunctions[] = {
    {"MeshGetVertCount", Bind<MeshGetVertCount>},
    {"MeshGetAlphaMode", Bind<MeshGetAlphaMode>},
    {"MeshSetAlphaMode", Bind<MeshSetAlphaMode>},
    {"MeshSetDiffuseTexture", Bind<MeshSetDiffuseTexture>},
    {"MeshGetDiffuseTexture", Bind<MeshGetDiffuseTexture>},
};

ScriptFunctionEntry gTextureFunctions[] = {
    {"Photo_IsSlotUsed", Bind<AnswerFalse>},
    {"Photo_CapturePhoto", Bind<AnswerNothing>},
    {"Photo_IsPhotoReady", Bind<AnswerFalse>},
    {"Photo_SavePhotos", Bind<AnswerNothing>},
    {"Photo_LoadPhotos", Bind<AnswerNothing>},
    {"Photo_GetPhotoTexture", Bind<AnswerNil>},
    {"TextureConvert", Bind<TextureConvert>},
    {"TextureGetMipMapping", Bind<TextureGetMipMapping>},
    {"TextureSetMipMapping", Bind<TextureSetMipMapping>},
    {"TextureSetFiltering", Bind<TextureSetFiltering>},
    {"TextureExport", Bind<TextureExport>},
};

}  // namespace

ScriptFunctionGroup gLuaMesh{"LuaMesh", gMeshFunctions};
ScriptFunctionGroup gLuaTexture{"LuaTexture", gTextureFunctions};

}  // namespace kestrune
