#pragma once
// Path text: paths as plain UTF-8 text, taken apart the way the platform does.
// Windows style separates at "\" and ":" (drive letters); POSIX style only at "/".
// These are pure text operations; nothing here touches the disk.
#include <string>
#include <string_view>

namespace tamblet {

enum class PathStyle { Windows, Posix };

// The style of the system the program was built for.
constexpr PathStyle nativePathStyle() {
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

// The separator put between a folder and the name below it.
constexpr char folderSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// True for a character after which a file name starts ("\" or ":" on Windows, "/" on POSIX).
constexpr bool isNameDelimiter(char c, PathStyle style) {
    return style == PathStyle::Windows ? (c == '\\' || c == ':') : c == '/';
}

// Everything after the last name delimiter: "C:\snd\door.wav" -> "door.wav".
std::string_view fileNamePart(std::string_view path, PathStyle style);

// Everything up to and including the last name delimiter: "C:\snd\door.wav" -> "C:\snd\".
std::string_view folderPart(std::string_view path, PathStyle style);

// Replaces the extension (from the last "." of the file-name part) by newExtension,
// appends it when there is none, removes it when newExtension is empty.
std::string changeExtension(std::string_view path, std::string_view newExtension, PathStyle style);

// The file-name part without its last extension: "D:\mod\a.b.bsc" -> "a.b".
std::string baseName(std::string_view path, PathStyle style);

// True when the file-name part's last extension is extension (".smf"), ASCII case ignored.
bool hasExtension(std::string_view path, std::string_view extension, PathStyle style);

// text with its ASCII letters in lower case: the key under which names that a
// case-insensitive volume takes for one are kept together.
std::string asciiLowerCase(std::string_view text);

// The path from the character after folder's length on: the part below folder.
std::string_view relativePart(std::string_view path, std::string_view folder);

// folder with one final delimiter: unchanged when it already ends with one (or is empty).
std::string withFinalSeparator(std::string_view folder, PathStyle style);

// The path with its folder spelled out: a bare name lies in the current
// folder ("Mod.sga" -> "./Mod.sga"), so that folderPart names that folder.
std::string withFolder(std::string_view path, PathStyle style);

}  // namespace tamblet
