// The groups of script functions, in the order in which a fresh script state registers them.

#pragma once

#include <span>

#include "script/script_function.h"

namespace kestrune {

extern ScriptFunctionGroup gLuaActing;
extern ScriptFunctionGroup gLuaFile;
extern ScriptFunctionGroup gLuaInput;
extern ScriptFunctionGroup gLuaMisc;
extern ScriptFunctionGroup gLuaPlaybackController;
extern ScriptFunctionGroup gLuaPropertySet;
extern ScriptFunctionGroup gLuaResource;
extern ScriptFunctionGroup gLuaThread;
extern ScriptFunctionGroup gLuaContainer;
extern ScriptFunctionGroup gLuaGameLogic;
extern ScriptFunctionGroup gLuaRules;
extern ScriptFunctionGroup gLuaDictionary;
extern ScriptFunctionGroup gLuaDebug;
extern ScriptFunctionGroup gLuaSQL;
extern ScriptFunctionGroup gLuaMail;
extern ScriptFunctionGroup gLuaMath;
extern ScriptFunctionGroup gLuaInstall;
extern ScriptFunctionGroup gLuaEngine;
extern ScriptFunctionGroup gLuaPlatform;
extern ScriptFunctionGroup gLuaString;
extern ScriptFunctionGroup gLuaWizard;
extern ScriptFunctionGroup gLuaXbox;
extern ScriptFunctionGroup gLuaLanguage;
extern ScriptFunctionGroup gLuaLocalization;
extern ScriptFunctionGroup gLuaSound;
extern ScriptFunctionGroup gLuaAudio;
extern ScriptFunctionGroup gLuaAgent;
extern ScriptFunctionGroup gLuaScene;
extern ScriptFunctionGroup gLuaCamera;
extern ScriptFunctionGroup gLuaAnimation;
extern ScriptFunctionGroup gLuaChore;
extern ScriptFunctionGroup gLuaRender;
extern ScriptFunctionGroup gLuaMesh;
extern ScriptFunctionGroup gLuaTexture;
extern ScriptFunctionGroup gLuaShader;
extern ScriptFunctionGroup gLuaSkeleton;
extern ScriptFunctionGroup gLuaCursor;
extern ScriptFunctionGroup gLuaRollover;
extern ScriptFunctionGroup gLuaText;
extern ScriptFunctionGroup gLuaSubtitle;
extern ScriptFunctionGroup gLuaDialog;
extern ScriptFunctionGroup gLuaSaveLoad;
extern ScriptFunctionGroup gLuaPath;
extern ScriptFunctionGroup gLuaWalkBoxes;
extern ScriptFunctionGroup gLuaPhysics;

[[nodiscard]] std::span<const ScriptFunctionGroup* const> GetScriptFunctionGroups();

// Sets the mark that the stopwatch functions measure from; the program calls it as it starts.
void StartScriptStopwatch();

}  // namespace kestrune
