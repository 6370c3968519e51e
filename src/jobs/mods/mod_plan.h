#pragma once
// Where each file of a mod goes, for every player: a file replaces its
// original in each data source that holds it, but a speech line only in the
// language it was made for and in the languages that play that language's
// speech (their sections name the same archive for it); a sound whose
// originals differ in format between the quality tiers is converted for each
// tier to its original's format. Data sources that get the same files share
// one archive (the eight languages that play the English speech read one).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/mod_source.h"
#include "jobs/seams/abort_flag.h"

namespace tamblet {

// One archive (or loose folder) of the mod.
struct ModPart {
    std::string name;                  // "common", "sound_high", "english": the archive is MOD_<name>
    std::vector<std::string> kinds;    // the data sources that read it, in the module's order
    std::vector<ArchiveSource> files;  // at their data paths
};

struct ModPlan {
    std::vector<ModPart> parts;        // in the module's order of their first kinds
    std::size_t withoutOriginal = 0;   // files no data source holds: they go to common
    std::size_t leftOut = 0;           // speech of other languages only
    std::size_t converted = 0;         // tier copies converted to their original's format
    std::vector<std::string> givenTwice;  // "DATA PATH: FILE and FILE" for two files of the source at one place of the game
};

// True for a data source of speech: one that is neither common, nor a
// quality tier, nor art.
bool isLanguageKind(const std::string& kind);

/// Plans the mod of source's files for the game as game sees it, the
/// speech for language. log hears each decision a user should know of.
/// Throws what decoding and converting a sound throw (with its path), and
/// PackingStopped when abort is set.
ModPlan planMod(FileSystem& files, const GameData& game, const ModSource& source, const std::string& language,
                const std::function<void(const std::string&)>& log, const AbortFlag& abort);

}  // namespace tamblet
