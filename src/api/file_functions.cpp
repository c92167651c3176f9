// The group "LuaFile": the engine's directories, searches, tests, copies and names of files. All but two work
// through the file system; FileExistsGlobal and FileSetCWD reach the host, through the one resolver of host
// paths, which takes either separator and ignores letter case. The host's working folder, from which their
// relative names start, is the folder of the directory that the file system used last, which
// FileGetWorkingDirectory names: the game data's, the user's after a save, and so on.

#include "api/script_groups.h"
#include "api/user_storage_access.h"
#include "core/console.h"
#include "files/disk_directory.h"
#include "files/file_system.h"
#include "platform/disk.h"
#include "platform/path.h"

namespace kestrune {
namespace {

String DirectoryName(DirectoryIndex index) {
    const FileSysBase* files = FileSysBase::Get();
    return files ? files->GetDirectoryName(index) : String();
}

// FileGetUserDirectory() -> the name of the folder of the user's files
int FileGetUserDirectory(ScriptCall& call) {
    call.KeepArguments();
    const UserStorageAccess counted;
    return call.Return(DirectoryName(DirectoryIndex::eUser));
}

// FileGetProjectDirectory() -> the name of the project's folder
int FileGetProjectDirectory(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(DirectoryName(DirectoryIndex::eProject));
}

// FileGetHomeDirectory() -> the name of the folder of the game's data
int FileGetHomeDirectory(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(DirectoryName(DirectoryIndex::eGameData));
}

// FileGetWorkingDirectory() -> the name of the directory that file names start from
int FileGetWorkingDirectory(ScriptCall& call) {
    call.KeepArguments();
    FileSysBase* files = FileSysBase::Get();
    return call.Return(files ? files->GetCurrentDirectoryName() : String());
}

// FileCompleteName(name) -> the name, with the folder of the directory that holds it when it has none
int FileCompleteName(ScriptCall& call) {
    String name = call.Text(1);
    if (const FileSysBase* files = FileSysBase::Get()) (void)files->IsQualifiedPathName(name);
    return call.Return(name);
}

// FileFindFirst(pattern, directory) -> the first match in the directory, else the game data; nil for none
int FileFindFirst(ScriptCall& call) {
    const String pattern = call.Text(1);
    const String directory = call.Text(2);
    const UserStorageAccess counted;
    FileSysBase* files = FileSysBase::Get();
    if (!files) return call.Return(Nil{});
    files->SetCurrentDirectory(DirectoryIndex::eGameData);
    if (!directory.empty()) files->SetCurrentDirectory(std::string_view(directory));
    const String found = files->FindFirst(pattern);
    return found.empty() ? call.Return(Nil{}) : call.Return(found);
}

// FileFindNext(pattern) -> the next match of the search of FileFindFirst, whatever the pattern; nil at its
// end
int FileFindNext(ScriptCall& call) {
    (void)call.Text(1);
    const UserStorageAccess counted;
    FileSysBase* files = FileSysBase::Get();
    const String found = files ? files->FindNext() : String();
    return found.empty() ? call.Return(Nil{}) : call.Return(found);
}

// FileExists(name) -> whether a directory of the search list holds the file, by its name without folders
int FileExists(ScriptCall& call) {
    const String name = call.Text(1).FileName();
    const UserStorageAccess counted;
    const FileSysBase* files = FileSysBase::Get();
    return call.Return(files && !name.empty() && files->FileExists(name));
}

// FileExistsGlobal(name) -> whether the host has a file of that name or pattern, from the working folder
int FileExistsGlobal(ScriptCall& call) {
    const String name = call.Text(1);
    const std::size_t split = name.find_last_of("\\/") + 1;
    const std::string_view pattern = std::string_view(name).substr(split);
    bool found = false;
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        found = !name.empty() && platform::PathExists(name);
    } else {
        const std::string folder = name.substr(0, split);
        for (const platform::FolderEntry& entry : platform::ListFolder(folder.empty() ? "." : folder))
            found |= MatchesFileMask(entry.mName, pattern);
    }
    return call.Return(found);
}

// FileDelete(name)
int FileDelete(ScriptCall& call) {
    const String name = call.Text(1);
    const UserStorageAccess counted;
    if (FileSysBase* files = FileSysBase::Get()) files->DeleteFile(name);
    return call.Return();
}

// FileCopy(source, destination)
int FileCopy(ScriptCall& call) {
    const String source = call.Text(1);
    const String destination = call.Text(2);
    if (FileSysBase* files = FileSysBase::Get()) files->CopyFile(source, destination);
    return call.Return();
}

// FileMakeWriteable(name)
int FileMakeWriteable(ScriptCall& call) {
    const String name = call.Text(1);
    if (FileSysBase* files = FileSysBase::Get()) files->SetFileWriteable(name, true);
    return call.Return();
}

// FileMakeReadOnly(name)
int FileMakeReadOnly(ScriptCall& call) {
    const String name = call.Text(1);
    if (FileSysBase* files = FileSysBase::Get()) files->SetFileWriteable(name, false);
    return call.Return();
}

// FileGetFileName(name) -> the name without its folders
int FileGetFileName(ScriptCall& call) {
    return call.Return(call.Text(1).FileName());
}

// FileSetExtention(name, extension) -> the name with that extension, given without its dot, in place of its
// own
int FileSetExtention(ScriptCall& call) {
    String name = call.Text(1);
    const String extension = call.Text(2);
    return call.Return(name.SetExtension(extension));
}

// FileStripExtention(name) -> the name without its extension
int FileStripExtention(ScriptCall& call) {
    String name = call.Text(1);
    return call.Return(name.RemoveExtension());
}

// FileSetCWD(path) sets the process's working folder
int FileSetCWD(ScriptCall& call) {
    const String path = call.Text(1);
    call.BeginResults();
    if (!platform::SetWorkingFolder(path)) {
        String doubled = path;
        Log("Unable to set current working directory to {}\n", doubled.EscapeBackslashes());
    }
    return call.GetResultCount();
}

// FileIsLastErrorCorruptSaveFile() -> false: a damaged save fails to load with a line of its own instead
int FileIsLastErrorCorruptSaveFile(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(false);
}

// FileClearLastErrorCorruptSaveFile()
int FileClearLastErrorCorruptSaveFile(ScriptCall& call) {
    call.KeepArguments();
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"FileGetUserDirectory", Bind<FileGetUserDirectory>},
    {"FileGetProjectDirectory", Bind<FileGetProjectDirectory>},
    {"FileGetHomeDirectory", Bind<FileGetHomeDirectory>},
    {"FileGetWorkingDirectory", Bind<FileGetWorkingDirectory>},
    {"FileCompleteName", Bind<FileCompleteName>},
    {"FileFindFirst", Bind<FileFindFirst>},
    {"FileFindNext", Bind<FileFindNext>},
    {"FileExists", Bind<FileExists>},
    {"FileExistsGlobal", Bind<FileExistsGlobal>},
    {"FileDelete", Bind<FileDelete>},
    {"FileCopy", Bind<FileCopy>},
    {"FileMakeWriteable", Bind<FileMakeWriteable>},
    {"FileMakeReadOnly", Bind<FileMakeReadOnly>},
    {"FileGetFileName", Bind<FileGetFileName>},
    {"FileSetExtention", Bind<FileSetExtention>},
    {"FileStripExtention", Bind<FileStripExtention>},
    {"FileSetCWD", Bind<FileSetCWD>},
    {"FileIsLastErrorCorruptSaveFile", Bind<FileIsLastErrorCorruptSaveFile>},
    {"FileClearLastErrorCorruptSaveFile", Bind<FileClearLastErrorCorruptSaveFile>},
};

}  // namespace

ScriptFunctionGroup gLuaFile{"LuaFile", gFunctions};

}  // namespace kestrune
