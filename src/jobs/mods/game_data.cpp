/*
 * Looks up a module's data in the archives and folders that its data sources name. GameData opens
 * the archives once and indexes their members by a normalised key; find walks the entries in the
 * module's order, and open turns a hit into a readable file. openModuleView instead sorts the
 * sources by preference and merges their archives into one ArchiveFileSystem, in which the first
 * archive to hold a path gives it. Both resolve names on disk through pathIgnoringCase, and both
 * note an archive that is missing or cannot be opened as a problem and go on without it.
 */
#include "jobs/mods/game_data.h"

#include <algorithm>

#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// Either separator splits and empty parts are dropped, so "\Data//art\" gives "Data" and "art". A
// leading separator is lost too: the result is always relative.
std::vector<std::string> partsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t end; (end = path.find_first_of("\\/", begin)) != std::string::npos; begin = end + 1)
        if (end > begin) parts.push_back(path.substr(begin, end - begin));
    if (begin < path.size()) parts.push_back(path.substr(begin));
    return parts;
}

// The data path as a key: lower case, '\' between parts.
std::string dataKey(const std::string& path) {
    // "Data/Art\X.tga" becomes "data\art\x.tga", so spellings that differ in case or separators
    // meet in one key.
    std::string key;
    for (const std::string& part : partsOf(path)) key += (key.empty() ? "" : "\\") + asciiLowerCase(part);
    return key;
}

// pathIgnoringCase hands names to enumerate as patterns, where a wildcard would match some other
// file.
bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

}  // namespace

// Resolves relative one part at a time, each level looked up below the spelling already found for
// the one above. The first part that is not there ends it with nothing. Without any parts the
// result is folder itself, with its final separator.
std::optional<std::string> pathIgnoringCase(FileSystem& files, const std::string& folder, const std::string& relative) {
    const PathStyle style = files.style();
    std::string path = withFinalSeparator(folder, style);
    const std::vector<std::string> parts = partsOf(relative);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Refusing ".." keeps the result below folder, and the dot names are no entries to be
        // found by listing.
        if (part == "." || part == ".." || hasWildcard(part)) return std::nullopt;
        // The exact name first: one look, no listing.
        std::string found;
        if (files.whatStandsAt(path + part).kind != StandingEntry::Nothing) {
            found = part;
        } else {
            // The part itself is the pattern; the first entry it matches is taken, in the spelling
            // the listing gives.
            for (const DirEntry& entry : files.enumerate(path + part, kDirectory | kHidden | kReadOnly | kSystem | kArchive))
                if (entry.name != "." && entry.name != "..") {
                    found = entry.name;
                    break;
                }
        }
        if (found.empty()) return std::nullopt;
        path += found;
        // A separator goes only between parts, so the finished path can name a file as well as a
        // folder.
        if (i + 1 < parts.size()) path += folderSeparator(style);
    }
    return path;
}

// entries_ keeps the order of the module's sources and of the entries within each, and that order
// decides which entry find answers from.
GameData::GameData(FileSystem& files, std::string installFolder, const module::ModuleFile& module)
    : files_(files), installFolder_(std::move(installFolder)) {
    for (const module::DataSource& source : module.dataSources()) {
        for (const module::DataEntry& given : source.entries) {
            Entry entry;
            entry.kind = source.kind;
            entry.modulePath = given.path;
            if (!given.archive) {
                // A folder that is not there is passed over without a problem being noted, unlike
                // a missing archive.
                entry.folder = pathIgnoringCase(files, installFolder_, given.path).value_or("");
                if (!entry.folder.empty() && files.folderExists(entry.folder)) entries_.push_back(std::move(entry));
                continue;
            }
            // The module names an archive without its extension, so it is added before the lookup.
            const std::optional<std::string> file = pathIgnoringCase(files, installFolder_, given.path + ".sga");
            if (!file) {
                problems_.push_back(given.path + ".sga, named by the module, is not in " + installFolder_);
                continue;
            }
            try {
                entry.archive = std::make_shared<sga::Archive>(files.openForReading(*file));
            } catch (const FileError& failure) {
                problems_.push_back(*file + ": " + failure.reason());
                continue;
            }
            const auto& members = entry.archive->members();
            // Members with a problem are not indexed, so find does not return them. Of two members
            // with the same key, emplace keeps the first. The value is the index into members()
            // that open uses later.
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].problem.empty()) entry.memberByKey.emplace(dataKey(members[i].path()), i);
            entries_.push_back(std::move(entry));
        }
    }
}

std::vector<std::string> GameData::kinds() const {
    // Each kind appears once, at the place of its first entry; findAll gives its hits in this
    // order.
    std::vector<std::string> kinds;
    for (const Entry& entry : entries_)
        if (std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end()) kinds.push_back(entry.kind);
    return kinds;
}

// The first entry of the kind that holds the path wins. An archive answers from its index, while a
// folder is looked up on disk at each call, and only a plain file there counts. A hit in an
// archive carries the archive's path and the member's index; one in a folder carries the file's
// own path and an index of 0, which open does not read.
std::optional<DataHit> GameData::find(const std::string& kind, const std::string& path) const {
    const std::string key = dataKey(path);
    for (const Entry& entry : entries_) {
        if (entry.kind != kind) continue;
        if (entry.archive) {
            const auto member = entry.memberByKey.find(key);
            if (member != entry.memberByKey.end()) return DataHit{kind, entry.modulePath, true, entry.archive->path(), member->second};
        } else if (const std::optional<std::string> file = pathIgnoringCase(files_, entry.folder, path);
                   file && files_.whatStandsAt(*file).kind == StandingEntry::File) {
            return DataHit{kind, entry.modulePath, false, *file, 0};
        }
    }
    return std::nullopt;
}

std::vector<DataHit> GameData::findAll(const std::string& path) const {
    // At most one hit for each kind: a later entry of the same kind that also holds the path is
    // hidden by the earlier one.
    std::vector<DataHit> hits;
    for (const std::string& kind : kinds())
        if (std::optional<DataHit> hit = find(kind, path)) hits.push_back(std::move(*hit));
    return hits;
}

std::unique_ptr<InputFile> GameData::open(const DataHit& hit) const {
    if (!hit.archive) return files_.openForReading(hit.file);
    // The hit names its archive by path, so the entry is searched for again. hit.member must be an
    // index into that archive's members(), as find and archiveMembers give it.
    for (const Entry& entry : entries_)
        if (entry.archive && entry.archive->path() == hit.file)
            return entry.archive->open(hit.member, hit.file + ':' + entry.archive->members()[hit.member].path());
    throw cannotOpen(hit.file, "not among the module's archives");
}

std::vector<std::pair<std::string, DataHit>> GameData::archiveMembers() const {
    std::vector<std::pair<std::string, DataHit>> found;
    std::unordered_map<std::string, bool> seen;  // kind + key
    for (const Entry& entry : entries_) {
        if (!entry.archive) continue;
        const auto& members = entry.archive->members();
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!members[i].problem.empty()) continue;
            // The first holder within a kind is listed, as in find's order among archives. The
            // kind is part of the key ("common|data\x.tga"), so a path held by two kinds is listed
            // once for each.
            if (!seen.emplace(entry.kind + '|' + dataKey(members[i].path()), true).second) continue;
            found.emplace_back(members[i].path(), DataHit{entry.kind, entry.modulePath, true, entry.archive->path(), i});
        }
    }
    return found;
}

// One path for each archive entry, in the module's order; an archive named by two sources appears
// twice.
std::vector<std::string> GameData::archivePaths() const {
    std::vector<std::string> paths;
    for (const Entry& entry : entries_)
        if (entry.archive) paths.push_back(entry.archive->path());
    return paths;
}

}  // namespace tamblet

#include "jobs/archives/archive_file_system.h"
#include "jobs/mods/install_language.h"

namespace tamblet {
namespace {

// The order in which data sources give a path that several hold.
int preference(const std::string& kind, const std::string& language) {
    // Lower comes first. With "english" as the language, "common" gives 0, "sound_high" 1,
    // "sound_low" 2, "english" 3 and "french" 4.
    if (kind == "common") return 0;
    if (kind == "sound_high") return 1;
    if (kind == "sound_low") return 2;
    return kind == language ? 3 : 4;
}

}  // namespace

// The keys are the paths that the view's own file system lists; any other path gives an empty
// string.
std::string ModuleView::dataSourceOf(const std::string& path) const {
    const auto found = dataSourceByPath.find(path);
    return found == dataSourceByPath.end() ? std::string() : found->second;
}

ModuleView openModuleView(FileSystem& files, const std::string& installFolder, const module::ModuleFile& module,
                          const std::string& modulePath, const std::string& language) {
    ModuleView view;
    // An empty language stands for the one the install itself has.
    const std::string spoken = language.empty() ? installLanguage(files, installFolder).language : asciiLowerCase(language);
    std::vector<module::DataSource> sources = module.dataSources();
    // The sort must be stable: sources of equal preference, such as two of kind "common", keep the
    // module's order between them.
    std::stable_sort(sources.begin(), sources.end(), [&](const module::DataSource& a, const module::DataSource& b) {
        return preference(a.kind, spoken) < preference(b.kind, spoken);
    });
    std::vector<std::unique_ptr<sga::Archive>> archives;
    // Keyed by the archive's address, which stays the same when its unique_ptr is moved into the
    // file system below.
    std::unordered_map<const sga::Archive*, std::string> kindOf;
    for (const module::DataSource& source : sources) {
        for (const module::DataEntry& entry : source.entries) {
            // Only archives take part in the view; folders that the module names are skipped.
            if (!entry.archive) continue;
            const std::optional<std::string> file = pathIgnoringCase(files, installFolder, entry.path + ".sga");
            if (!file) {
                view.problems.push_back(entry.path + ".sga, named by the module, is not in " + installFolder);
                continue;
            }
            try {
                archives.push_back(std::make_unique<sga::Archive>(files.openForReading(*file)));
                kindOf[archives.back().get()] = source.kind;
            } catch (const FileError& failure) {
                view.problems.push_back(*file + ": " + failure.reason());
            }
        }
    }
    // The first archive in that order that holds a path gives it.
    std::unordered_map<std::string, std::string> givenBy;  // data key -> the kind that gives it
    view.files = std::make_shared<ArchiveFileSystem>(
        files.style(), modulePath, std::move(archives), [&](const sga::Archive& archive, const sga::Member& member) {
            // Answered before givenBy is touched, so a member with this flag does not claim a path
            // that a later archive holds too.
            if (member.pathUnsafe) return true;
            const std::string& kind = kindOf[&archive];
            const auto [given, first] = givenBy.emplace(dataKey(member.path()), kind);
            // emplace leaves an earlier claim as it is, so given->second is the kind that already
            // gives the path. As "sound_high" sorts before "sound_low", a sound held by both comes
            // from the high tier, and the low copy is noted here. Its index is its distance from
            // the start of members(), so member must be an element of that array and not a copy.
            if (!first && kind == "sound_low" && given->second == "sound_high" && member.problem.empty())
                view.lowTierCopies.push_back({&archive, static_cast<std::size_t>(&member - archive.members().data())});
            return first;
        });
    for (const auto& [path, located] : view.files->members()) view.dataSourceByPath.emplace(path, kindOf[located.archive]);
    return view;
}

}  // namespace tamblet
