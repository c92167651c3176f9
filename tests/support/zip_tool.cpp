#include "support/zip_tool.h"

#include <cstdlib>
#include <stdexcept>

#include "support/temp_folder.h"

namespace kestrune {

Bytes MakeZip(const ZipEntries& entries, int level) {
    const TempFolder folder;
    std::string list;
    for (const auto& [path, content] : entries) {
        folder.Write("in/" + path, content);
        list += path + '\n';
    }
    folder.Write("list", list);

    const std::string command = "cd '" + folder.GetHostPath("in") + "' && zip -q -" + std::to_string(level) +
                                " ../out.zip -@ <../list";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("Failed: " + command);
    return folder.Read("out.zip");
}

}  // namespace kestrune
