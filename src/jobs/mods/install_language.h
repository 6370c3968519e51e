#pragma once
// The language the game plays, chosen by Locale.ini in its install folder
// ("[locale]", "lang=English"). The game reads that file only with CR LF
// line ends; with LF ends it ignores it.
#include <string>

#include "platform/file_system.h"

namespace tamblet {

struct InstallLanguage {
    std::string language;  // lower case, as the module's data sources name it ("english")
    std::string note;      // why it is not the file's word, when it is not ("" otherwise)
};

// The install's language; "english" (with the reason in note) where
// Locale.ini is missing, unreadable, without lang= or with LF line ends.
InstallLanguage installLanguage(FileSystem& files, const std::string& installFolder);

}  // namespace tamblet
