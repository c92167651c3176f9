// The groups "LuaShader" and "LuaSkeleton": how an agent's mesh is drawn without new resources. Its constant
// and per-vertex alpha, the toon outline colours of its mesh, per-texture animation, hiding, replacement and
// shader scale, and the light groups of lights and meshes. The texture settings belong to the agent's mesh
// object; outline colours belong to the shared mesh, and so change for every agent that shows it. The
// skeleton group has no functions.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "core/console.h"
#include "render/mesh_render_object.h"
#include "scene/agent.h"
#include "scene/lights.h"
#include "scene/node.h"
#include "script/conversion.h"
#include "script/lua.h"

namespace kestrune {
namespace {

RenderObject_Mesh* MeshObjectOf(Agent* agent) {
    Node* node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObject<RenderObject_Mesh>() : nullptr;
}

RenderObject_Mesh* MeshObjectArgument(ScriptCall& call, int index) {
    return MeshObjectOf(LuaToAgent(call.GetState(), index));
}

// The agent's mesh object once its mesh has loaded, which `held` then keeps: the load may run the loading
// call, whose script may remove the agent with its mesh object, so the object is found again after.
RenderObject_Mesh* LoadedMeshObjectArgument(ScriptCall& call, int index, HandleLock<D3DMesh>& held) {
    const RenderObject_Mesh* loading = MeshObjectArgument(call, index);
    held = loading ? loading->GetD3DMesh() : Handle<D3DMesh>();
    (void)held.GetObject();
    return MeshObjectArgument(call, index);
}

Handle<K3Texture> TextureArgument(ScriptCall& call, int index) {
    return LuaToHandle<K3Texture>(call.GetState(), index, kDefaultExtensionMarker);
}

// Entry i of the mesh's texture names goes with texture instance i; a name without an instance is passed
// over.
template <class Visit>
void ForEachNamedInstance(RenderObject_Mesh& object, Visit visit) {
    // Locked, so that the names stay while the walk reads them. A visit pushes nothing into the script: a
    // push may run a script's finalizer, which may unload the mesh or remove the agent with its mesh object.
    const HandleLock<D3DMesh> locked(object.GetD3DMesh());
    const D3DMesh* mesh = locked.GetObject();
    if (!mesh) return;
    DCArray<RenderObject_Mesh::TextureInstance>& instances = object.GetBuiltTextureInstances();
    const DCArray<String>& names = mesh->GetDiffuseTextureNames();
    for (int i = 0; i < names.GetSize() && i < instances.GetSize(); ++i) visit(i, names[i], instances[i]);
}

// The values of a table under the keys 1, 2 and on, up to the first that is missing.
template <class Read>
void ForEachListValue(lua_State* state, int table, Read read) {
    if (!lua_istable(state, table)) return;
    for (int key = 1;; ++key) {
        lua_rawgeti(state, table, key);
        const bool present = !lua_isnil(state, -1);
        if (present) read(key - 1);
        lua_pop(state, 1);
        if (!present) return;
    }
}

// A number or flag for every texture instance that shows the texture.
template <auto Field>
int SetTextureField(ScriptCall& call) {
    const Handle<K3Texture> texture = TextureArgument(call, 2);
    using Value =
        std::remove_reference_t<decltype(std::declval<RenderObject_Mesh::TextureInstance&>().*Field)>;
    Value value{};
    if constexpr (std::is_same_v<Value, bool>) {
        value = call.Bool(3);
    } else {
        value = call.Number(3);
    }
    // The texture's load may run the loading call, whose script may remove the agent with its mesh object:
    // the object is found after.
    if (!texture.GetObject()) return call.Return();
    RenderObject_Mesh* object = MeshObjectArgument(call, 1);
    if (!object) return call.Return();
    for (RenderObject_Mesh::TextureInstance& instance : object->GetBuiltTextureInstances()) {
        if (instance.mhTexture == texture) instance.*Field = value;
    }
    return call.Return();
}

// ShaderSetAlphaBuffer(agent, alpha): sets the constant alpha key of an agent that draws a mesh
int ShaderSetAlphaBuffer(ScriptCall& call) {
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const float alpha = call.Number(2);
    if (MeshObjectOf(agent) && agent->GetProps()) agent->GetProps()->Set(kRenderConstantAlphaKey, alpha);
    return call.Return();
}

// ShaderGetAverageAlphaBuffer(agent) -> the average alpha of its mesh; 0.9 without one
int ShaderGetAverageAlphaBuffer(ScriptCall& call) {
    HandleLock<D3DMesh> held;
    RenderObject_Mesh* object = LoadedMeshObjectArgument(call, 1, held);
    if (!object) return call.Return(0.9f);
    if (!object->GetCurrentAlphaBuffer()) object->InitAlphaBuffers();
    return call.Return(object->GetAverageAlpha());
}

// ShaderAdjustAlphaBuffer(agent, world position, radius, amount): a negative amount fades, a positive one
// restores
int ShaderAdjustAlphaBuffer(ScriptCall& call) {
    const Vector3 position = call.Vector(2);
    const float radius = call.Number(3), amount = call.Number(4);
    HandleLock<D3DMesh> held;
    RenderObject_Mesh* object = LoadedMeshObjectArgument(call, 1, held);
    if (!object) return call.Return();
    Agent* agent = LuaToAgent(call.GetState(), 1);
    if (!object->GetCurrentAlphaBuffer()) object->InitAlphaBuffers();
    // Into the node's space; its scale does not apply.
    const Transform& world = agent->GetNode()->GetGlobalTransform();
    object->AdjustAlpha(world.mRot.Conjugate() * (position - world.mTrans), radius, amount);
    return call.Return();
}

// ShaderOverrideAllToonOutlineColors(agent, colour) -> the old colours, one a triangle set
int ShaderOverrideAllToonOutlineColors(ScriptCall& call) {
    RenderObject_Mesh* object = MeshObjectArgument(call, 1);
    const Color color = call.ColorArgument(2, {0, 0, 0, 1});
    call.BeginResults();
    // Replaced first: each colour that goes into the table may run a script's finalizer, which may unload the
    // mesh or read it again, whatever holds it loaded.
    std::vector<Color> old;
    if (D3DMesh* mesh = object ? object->GetD3DMesh().GetObject() : nullptr) {
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets)
            old.push_back(std::exchange(set.mToonOutlineColor, color));
    }
    lua_State* state = call.GetState();
    lua_newtable(state);
    for (int i = 0; i < std::ssize(old); ++i) {
        call.Push(old[std::size_t(i)]);
        lua_rawseti(state, -2, i + 1);
    }
    return call.GetResultCount();
}

// ShaderRestoreAllToonOutlineColorsFromTable(agent, colours): the outline colour of each triangle set, in
// order, from the list; a value that is no colour gives black
int ShaderRestoreAllToonOutlineColorsFromTable(ScriptCall& call) {
    RenderObject_Mesh* object = MeshObjectArgument(call, 1);
    D3DMesh* mesh = object ? object->GetD3DMesh().GetObject() : nullptr;
    if (mesh) {
        ForEachListValue(call.GetState(), 2, [&](int index) {
            if (index >= mesh->mTriangleSets.GetSize()) return;
            Color color{0, 0, 0, 1};
            LuaToColor(call.GetState(), -1, color);
            mesh->mTriangleSets[index].mToonOutlineColor = color;
        });
    }
    return call.Return();
}

// ShaderSetToonOutlineColor(agent, texture, colour = black): the outline of the triangle sets drawn with that
// texture
int ShaderSetToonOutlineColor(ScriptCall& call) {
    const Handle<K3Texture> texture = TextureArgument(call, 2);
    const Color color = call.ColorArgument(3, {0, 0, 0, 1});
    // The texture's load may run the loading call, whose script may read the mesh again: the mesh is found
    // after, and its sets are matched by the texture's record, which loads nothing more.
    if (!texture.GetObject()) return call.Return();
    RenderObject_Mesh* object = MeshObjectArgument(call, 1);
    D3DMesh* mesh = object ? object->GetD3DMesh().GetObject() : nullptr;
    if (!mesh) return call.Return();
    for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
        if (set.mhDiffuseMap.GetRecord() == texture.GetRecord()) set.mToonOutlineColor = color;
    }
    return call.Return();
}

// ShaderSwapTexture(agent, from, to): the agent's mesh draws the second texture wherever it drew the first
int ShaderSwapTexture(ScriptCall& call) {
    const Handle<K3Texture> from = TextureArgument(call, 2), to = TextureArgument(call, 3);
    // Loaded before the agent's mesh object is found, as for a texture field.
    if (!from.GetObject() || !to.GetObject()) return call.Return();
    RenderObject_Mesh* object = MeshObjectArgument(call, 1);
    if (!object) return call.Return();
    for (RenderObject_Mesh::TextureInstance& instance : object->GetBuiltTextureInstances()) {
        if (instance.mhTexture == from) instance.mhTexture = to;
    }
    return call.Return();
}

// ShaderOverrideTexture(agent, old, new): the last texture of the mesh named exactly like the old one
int ShaderOverrideTexture(ScriptCall& call) {
    const Handle<K3Texture> from = TextureArgument(call, 2), to = TextureArgument(call, 3);
    // Loaded before the agent's mesh object is found, as for a texture field.
    if (!from.GetObject() || !to.GetObject()) return call.Return();
    HandleLock<D3DMesh> held;
    RenderObject_Mesh* object = LoadedMeshObjectArgument(call, 1, held);
    if (!object) return call.Return();
    RenderObject_Mesh::TextureInstance* last = nullptr;
    const String name = from.GetObjectName();
    ForEachNamedInstance(*object,
                         [&](int, const String& textureName, RenderObject_Mesh::TextureInstance& instance) {
                             if (textureName == name) last = &instance;
                         });
    if (last) last->mhTexture = to;
    return call.Return();
}

// ShaderOverrideAllTextures(agent, texture) -> the names of the mesh's textures, for the restore
int ShaderOverrideAllTextures(ScriptCall& call) {
    const Handle<K3Texture> texture = TextureArgument(call, 2);
    // Loaded before the agent's mesh object is found, as for a texture field.
    const bool loaded = texture.GetObject() != nullptr;
    HandleLock<D3DMesh> held;
    RenderObject_Mesh* object = LoadedMeshObjectArgument(call, 1, held);
    call.BeginResults();
    // Replaced first: each name that goes into the table may run a script's finalizer, which may remove the
    // agent with its mesh object.
    std::vector<String> names;
    if (object && loaded) {
        ForEachNamedInstance(*object,
                             [&](int, const String& name, RenderObject_Mesh::TextureInstance& instance) {
                                 names.push_back(name);
                                 instance.mhTexture = texture;
                             });
    }
    lua_State* state = call.GetState();
    lua_newtable(state);
    for (int i = 0; i < std::ssize(names); ++i) {
        call.Push(names[std::size_t(i)]);
        lua_rawseti(state, -2, i + 1);
    }
    return call.GetResultCount();
}

// ShaderRestoreAllTexturesFromTable(agent, textures): the diffuse texture of each instance, in order, from
// the list
int ShaderRestoreAllTexturesFromTable(ScriptCall& call) {
    // Read first: a name given as a number becomes a text, which may run a finalizer of the script's that
    // removes the agent.
    std::vector<Handle<K3Texture>> textures;
    ForEachListValue(call.GetState(), 2, [&](int) {
        textures.push_back(LuaToHandle<K3Texture>(call.GetState(), -1, kDefaultExtensionMarker));
    });
    HandleLock<D3DMesh> held;
    RenderObject_Mesh* object = LoadedMeshObjectArgument(call, 1, held);
    if (!object || !object->GetD3DMesh().GetObject()) return call.Return();
    const int names = object->GetD3DMesh().GetObject()->GetDiffuseTextureNames().GetSize();
    DCArray<RenderObject_Mesh::TextureInstance>& instances = object->GetBuiltTextureInstances();
    for (int index = 0; index < std::ssize(textures) && index < names && index < instances.GetSize(); ++index)
        instances[index].mhTexture = textures[index];
    return call.Return();
}

// ShaderSetRenderScale(agent, texture, scale): the shader scale of the mesh's instances of that texture
int ShaderSetRenderScale(ScriptCall& call) {
    const Handle<K3Texture> texture = TextureArgument(call, 2);
    const Vector3 scale = call.Vector(3);
    HandleLock<D3DMesh> held;
    RenderObject_Mesh* object = LoadedMeshObjectArgument(call, 1, held);
    const D3DMesh* mesh = object ? object->GetD3DMesh().GetObject() : nullptr;
    if (!mesh || mesh->GetDiffuseTextureNames().IsEmpty()) return call.Return();
    for (RenderObject_Mesh::TextureInstance& instance : object->GetBuiltTextureInstances()) {
        if (instance.mhTexture == texture) instance.mShaderScale = scale;
    }
    return call.Return();
}

// LightAddGroup(light agent, group) and LightRemoveGroup: the agent's own "Light Groups" take the change
template <bool Add>
int ChangeLightGroup(ScriptCall& call) {
    const String group = call.Text(2);
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const char* const name = Add ? "LightAddGroup " : "LightRemoveGroup";
    Log(Channel::kScriptOutput.AtLevel(5), "light agent name in  {} is: {}\n", name,
        agent ? agent->GetName() : String());
    Log(Channel::kScriptOutput.AtLevel(5), "light group name in  {} is: {}\n", name, group);
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) return call.Return();
    Set<String> groups = props->Get<Set<String>>(kLightGroupsKey);
    if (groups.contains(group) == Add) return call.Return();
    if constexpr (Add) {
        groups.insert(group);
    } else {
        groups.erase(group);
    }
    props->Set(kLightGroupsKey, groups);
    return call.Return();
}

// ShaderSetLightGroup(agent, group, to parent): by default the agent's first parent set takes the change,
// which every agent of that class sees
int ShaderSetLightGroup(ScriptCall& call) {
    const String group = call.Text(2);
    const bool toParent = call.GetArgumentCount() == 3 ? call.Bool(3) : true;
    // The agent is found after its mesh has loaded, and the mesh's names are taken out before the parent's
    // load, which may run the loading call too.
    HandleLock<D3DMesh> held;
    RenderObject_Mesh* object = LoadedMeshObjectArgument(call, 1, held);
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const D3DMesh* mesh = object ? object->GetD3DMesh().GetObject() : nullptr;
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!mesh || !props) return call.Return();
    const DCArray<String> names = mesh->GetDiffuseTextureNames();
    PropertySet* target = props;
    if (toParent) {
        const std::vector<Handle<PropertySet>> parents = props->GetParents();
        target = parents.empty() ? nullptr : parents.front().GetObject();
    }
    if (!target) return call.Return();
    Map<String, String> groups = target->Get<Map<String, String>>(kRenderLightingGroupsKey);
    for (const String& name : names) groups[name] = group;
    target->Set(kRenderLightingGroupsKey, groups);
    return call.Return();
}

ScriptFunctionEntry gShaderFunctions[] = {
    // LightAddGroup(light agent, group): the agent's own "Light Groups" gain the group
    {"LightAddGroup", Bind<ChangeLightGroup<true>>},
    // LightRemoveGroup(light agent, group): the agent's own "Light Groups" lose the group
    {"LightRemoveGroup", Bind<ChangeLightGroup<false>>},
    {"ShaderSetLightGroup", Bind<ShaderSetLightGroup>},
    // ShaderSetMoveU(agent, texture, offset): the across offset of each instance of the mesh that shows the
    // texture
    {"ShaderSetMoveU", Bind<SetTextureField<&RenderObject_Mesh::TextureInstance::mXlateU>>},
    // ShaderSetMoveV(agent, texture, offset): the down offset of each instance of the mesh that shows the
    // texture
    {"ShaderSetMoveV", Bind<SetTextureField<&RenderObject_Mesh::TextureInstance::mXlateV>>},
    // ShaderSetScaleU(agent, texture, scale): the across scale of each instance of the mesh that shows the
    // texture
    {"ShaderSetScaleU", Bind<SetTextureField<&RenderObject_Mesh::TextureInstance::mScaleU>>},
    // ShaderSetScaleV(agent, texture, scale): the down scale of each instance of the mesh that shows the
    // texture
    {"ShaderSetScaleV", Bind<SetTextureField<&RenderObject_Mesh::TextureInstance::mScaleV>>},
    // ShaderSetRotate(agent, texture, angle): the turn of each instance of the mesh that shows the texture
    {"ShaderSetRotate", Bind<SetTextureField<&RenderObject_Mesh::TextureInstance::mRotate>>},
    // ShaderHideTexture(agent, texture, hidden): hides each instance of the mesh that shows the texture
    {"ShaderHideTexture", Bind<SetTextureField<&RenderObject_Mesh::TextureInstance::bHide>>},
    {"ShaderSwapTexture", Bind<ShaderSwapTexture>},
    {"ShaderOverrideTexture", Bind<ShaderOverrideTexture>},
    {"ShaderSetAlphaBuffer", Bind<ShaderSetAlphaBuffer>},
    {"ShaderGetAverageAlphaBuffer", Bind<ShaderGetAverageAlphaBuffer>},
    {"ShaderAdjustAlphaBuffer", Bind<ShaderAdjustAlphaBuffer>},
    {"ShaderSetRenderScale", Bind<ShaderSetRenderScale>},
    {"ShaderSetToonOutlineColor", Bind<ShaderSetToonOutlineColor>},
    {"ShaderOverrideAllToonOutlineColors", Bind<ShaderOverrideAllToonOutlineColors>},
    {"ShaderRestoreAllToonOutlineColorsFromTable", Bind<ShaderRestoreAllToonOutlineColorsFromTable>},
    {"ShaderOverrideAllTextures", Bind<ShaderOverrideAllTextures>},
    {"ShaderRestoreAllTexturesFromTable", Bind<ShaderRestoreAllTexturesFromTable>},
};

}  // namespace

ScriptFunctionGroup gLuaShader{"LuaShader", gShaderFunctions};
ScriptFunctionGroup gLuaSkeleton{"LuaSkeleton", {}};

}  // namespace kestrune
