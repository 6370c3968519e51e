#pragma once
// What another mod's module was before a mod's sections went into it
// (make-mod --into, install-mod --into): its text, byte for byte, kept in the
// mod's own folder as NAME\tamblet-before-TARGET.module. Removing the mod puts
// that text back where the module has not changed since, so that the other
// mod's module comes back exactly as its author wrote it (section numbers,
// spelling, its last line's end); where it has changed, only the mod's
// sections go, and the others get back the names they had.
#include <optional>
#include <string>
#include <string_view>

#include "jobs/mods/game_module.h"
#include "platform/file_system.h"

namespace tamblet {

/// "tamblet-before-Tanks.module" for the module file "Tanks.module".
std::string moduleRecordName(const std::string& moduleFileName);
/// True for the name of such a record (case ignored): the program's own, never part of a mod's files.
bool isModuleRecordName(std::string_view fileName);

/// The text target had before the mod name's sections went in: the record
/// at recordPath where it still explains target (the recorded text with
/// the mod's sections of target put in is target's text), else target's text
/// without the mod's sections. Throws FileError.
std::string textBefore(FileSystem& files, const std::string& recordPath, const ModuleOnDisk& target, const std::string& name);

struct ModuleWithoutMod {
    std::string text;
    bool asRecorded = false;  // the recorded text, byte for byte: nothing of anyone's is lost
};

/// target's text with the mod name's sections taken out: the record at
/// recordPath where it explains target, else target without them, each
/// other data section renamed as the record names the same section (its
/// kind and lines alike). Throws FileError.
ModuleWithoutMod textWithoutMod(FileSystem& files, const std::string& recordPath, const ModuleOnDisk& target, const std::string& name);

}  // namespace tamblet
