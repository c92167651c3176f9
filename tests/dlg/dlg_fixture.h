// Node dialogs over the resource layer, with the rules, lines and chores that nodes name, and byte spellers
// for their stored forms.

#pragma once

#include "anim/animated_value_types.h"
#include "audio/sound_data.h"
#include "chore/chore.h"
#include "dlg/dlg_system.h"
#include "language/language_database.h"
#include "logic/runtime_game_logic.h"
#include "render/render_property_types.h"
#include "scene/scene.h"
#include "support/byte_writer.h"
#include "support/resource_fixture.h"

namespace kestrune {

class DlgFixture : public ResourceFixture {
protected:
    DlgFixture() {
        RegisterAnimationTypes();
        RegisterSceneTypes();
        RegisterRenderTypes();
        RegisterLanguageTypes();
        RegisterAudioTypes();
        RegisterChoreTypes();
        RegisterLogicTypes();
        RegisterDlgTypes();
        RuntimeGameLogic::Initialize();
        DlgSystemInitialize();
    }
    ~DlgFixture() override {
        DlgSystemShutdown();
        RuntimeGameLogic::Shutdown();
    }

    // A symbol as a stream holds it.
    static ByteWriter Sym(Symbol symbol) { return ByteWriter().U64(symbol.mCrc64).U32(0); }
    static ByteWriter Sym(DlgObjID id) { return Sym(id.mID); }
    // The identity part of an object: its base block around the identity's block.
    static ByteWriter OwnerPart(DlgObjID id) { return ByteWriter().Block(ByteWriter().Block(Sym(id))); }
    // A link, as a member: its base part and its chain-context type.
    static ByteWriter Link(DlgObjID target, int ccType) {
        return ByteWriter().Block(ByteWriter().Raw(OwnerPart(target).Get()).I32(ccType));
    }
    static ByteWriter ChainHeadPart(DlgObjID id, DlgObjID target) {
        return ByteWriter().Raw(OwnerPart(id).Get()).Raw(Link(target, 1).Get());
    }
    static ByteWriter Text(std::string_view text) { return ByteWriter().Block(ByteWriter().Text(text)); }

    static DlgObjID Id(std::string_view text) { return DlgObjID(Symbol(text)); }
};

}  // namespace kestrune
