#pragma once
// A mod's name, and what it may not be: a name the game's command line and
// Windows take, and not the name of a module or top folder of the install
// that belongs to the game or to another mod. Modules this program writes
// begin with a comment line that says so (the game skips lines that begin
// with ";"): that is how a later run knows the mod is its own to rebuild.
#include <string>
#include <string_view>

#include "formats/module_file.h"
#include "platform/file_system.h"

namespace tamblet {

// The first line of every module make-mod writes, up to the mod's name.
inline constexpr std::string_view kMadeByTamblet = ";; Made with Tamblet: tamblet-cli make-mod ";

// The whole first line for the mod name.
std::string madeByTamblet(const std::string& name);

// True for a module this program wrote: its first line, or (written by an
// earlier version) a Description that ends "made with Tamblet".
bool madeByTamblet(const module::ModuleFile& module);

// True for the game's own module: the one whose data folder is WW2\Data.
bool isGameModule(const module::ModuleFile& module);

// True for a name Windows reserves for a device (CON, nul.txt, COM1...),
// whatever extension follows: no file or folder can have it there.
bool isDeviceName(const std::string& part);

// Why name cannot be a mod's name ("" when it can): letters, digits, "_",
// "-" and "." only, not starting with ".", not a name Windows reserves.
std::string modNameProblem(const std::string& name);

// What the mod name would overwrite in installFolder ("" for nothing): a
// module of that name the program did not write, a folder that module (the
// one the mod starts from) reads the game's data from, a folder that any
// other module of the install names, a top folder of that name that carries
// no record of Tamblet's. The reason ends with the way out.
std::string nameClash(FileSystem& files, const std::string& installFolder, const std::string& name, const module::ModuleFile& module);

}  // namespace tamblet
