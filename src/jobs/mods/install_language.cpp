/*
 * Settles the speech language of an install, starting from english and replacing it only when
 * Locale.ini passes every test. Each failure fills in note and leaves the default, so the caller
 * has a language to work with either way. The file goes through the module parser, while its raw
 * text is kept for the line end test.
 */
#include "jobs/mods/install_language.h"

#include "formats/module_file.h"
#include "jobs/mods/game_data.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

InstallLanguage installLanguage(FileSystem& files, const std::string& installFolder) {
    InstallLanguage found{"english", ""};
    const std::optional<std::string> path = pathIgnoringCase(files, installFolder, "Locale.ini");
    if (!path) {
        found.note = "no Locale.ini in " + installFolder + ": taking english";
        return found;
    }
    try {
        ByteBuffer bytes;
        files.readFile(*path, bytes);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const module::ModuleFile ini = module::ModuleFile::parse(text);
        const std::optional<std::string> lang = ini.value("locale", "lang");
        if (!lang || lang->empty()) {
            found.note = *path + " names no language ([locale] lang=): taking english";
        } else if (text.find('\n') != std::string_view::npos && text.find("\r\n") == std::string_view::npos) {
            // One CR LF anywhere in the text is enough to avoid this branch.
            found.note = *path + " has LF line ends, which the game does not read: taking english";
        } else {
            // "lang=English" becomes "english", the form in which buildMod's planning compares it
            // with the module's kinds.
            found.language = asciiLowerCase(*lang);
        }
    } catch (const FileError& failure) {
        found.note = describeFailure(failure) + ": taking english";
    } catch (const module::ParseError& failure) {
        found.note = *path + ": " + failure.what() + ": taking english";
    }
    return found;
}

}  // namespace tamblet
