#include "jobs/files/backups.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "jobs/files/make_folders.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// The highest sequence among the runs in backups (with its final separator).
std::uint64_t lastSequence(FileSystem& fileSystem, const std::string& backups) {
    std::uint64_t last = 0;
    for (const DirEntry& entry : fileSystem.enumerate(backups + "*", kDirectory | kHidden | kReadOnly)) {
        if ((entry.attributes & kDirectory) == 0 || entry.name == "." || entry.name == "..") continue;
        last = std::max(last, readRunRecord(fileSystem, backups + entry.name + folderSeparator(fileSystem.style())).sequence);
    }
    return last;
}

}  // namespace

bool isBackupFolderName(std::string_view name) { return asciiLowerCase(name) == kBackupFolderName; }

std::string backupStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

RunRecord readRunRecord(FileSystem& fileSystem, const std::string& runFolder) {
    RunRecord record;
    ByteBuffer bytes;
    try {
        if (fileSystem.whatStandsAt(runFolder + std::string(kRunRecordName)).kind != StandingEntry::File) return record;
        fileSystem.readFile(runFolder + std::string(kRunRecordName), bytes);
    } catch (const std::exception&) {
        return record;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Lines "KEY VALUE"; keys not known here are passed over.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        const std::size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space), value = space == std::string_view::npos ? "" : line.substr(space + 1);
        if (key == "sequence") std::from_chars(value.data(), value.data() + value.size(), record.sequence);
        else if (key == "restoring-into") record.restoringInto = std::string(value);
        at = end + 1;
    }
    return record;
}

void writeRunRecord(FileSystem& fileSystem, const std::string& runFolder, const RunRecord& record) {
    std::string text = "sequence " + std::to_string(record.sequence) + "\n";
    if (!record.restoringInto.empty()) text += "restoring-into " + record.restoringInto + "\n";
    // Wine reports every dot-file hidden: the record is the program's own, replaced whatever marks it carries.
    fileSystem.writeOwnFile(runFolder + std::string(kRunRecordName), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

BackupRun::BackupRun(FileSystem& fileSystem, std::string target, std::string stamp, bool continueExisting)
    : fileSystem_(fileSystem), target_(std::move(target)), stamp_(std::move(stamp)) {
    if (continueExisting && fileSystem_.folderExists(backupsFolder() + stamp_)) folder_ = backupsFolder() + stamp_ + folderSeparator(fileSystem_.style());
}

BackupRun::~BackupRun() {
    try {
        discardIfEmpty();
    } catch (const std::exception&) {
        // What cannot be tidied stays; it holds nothing of the user's.
    }
}

std::string BackupRun::backupsFolder() const { return target_ + std::string(kBackupFolderName) + folderSeparator(fileSystem_.style()); }

std::string BackupRun::makeFolder() {
    const std::lock_guard lock(mutex_);
    makeFolderLocked();
    return folder_;
}

void BackupRun::makeFolderLocked() {
    if (!folder_.empty()) return;
    const std::string backups = backupsFolder();
    if (!fileSystem_.folderExists(backups)) {
        const FolderCreation made = fileSystem_.createFolder(backups);
        if (!made && !fileSystem_.folderExists(backups)) throw cannotCreateFolder(backups, made.reason);
        madeBackupsFolder_ = made.made;
    }
    const std::uint64_t sequence = lastSequence(fileSystem_, backups) + 1;
    // A stamp of its own: an earlier run of the same second keeps its folder.
    for (int attempt = 1;; ++attempt) {
        const std::string candidate = backups + stamp_ + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + folderSeparator(fileSystem_.style());
        const FolderCreation made = fileSystem_.createFolder(candidate);
        if (made) {
            folder_ = candidate;
            break;
        }
        if (!fileSystem_.folderExists(candidate) || attempt > 1000) throw cannotCreateFolder(candidate, made.reason);
    }
    writeRunRecord(fileSystem_, folder_, {sequence, {}});
}

// Removes what the run made when it holds no file of the user's.
void BackupRun::discardIfEmpty() {
    const std::lock_guard lock(mutex_);
    if (folder_.empty()) return;
    for (auto made = madeFolders_.rbegin(); made != madeFolders_.rend(); ++made) fileSystem_.removeEmptyFolder(*made);
    for (const DirEntry& entry : fileSystem_.enumerate(folder_ + "*", kDirectory | kHidden | kReadOnly | kSystem))
        if (entry.name != "." && entry.name != ".." && entry.name != kRunRecordName) return;
    fileSystem_.makePlain(folder_ + std::string(kRunRecordName));
    fileSystem_.removeFile(folder_ + std::string(kRunRecordName));
    fileSystem_.removeEmptyFolder(folder_);
    if (madeBackupsFolder_) fileSystem_.removeEmptyFolder(backupsFolder());
}

std::string BackupRun::keep(const std::string& path) { return keepFile(path, true); }

std::string BackupRun::moveAway(const std::string& path) { return keepFile(path, false); }

std::string BackupRun::keepFile(const std::string& path, bool leaveInPlace) {
    // Only what lies below the target has a place in its backups.
    if (path.size() <= target_.size() || !path.starts_with(target_))
        throw FileError("Cannot keep " + path + " in the backups of " + target_, path, "it is not below that folder");
    // Only plain files are replaced: never a device, a FIFO, a link or a folder (nothing is moved).
    if (const std::string what = notReplaceable(fileSystem_.whatStandsAt(path)); !what.empty())
        throw FileError("Cannot replace " + path, path, what + " stands there; only plain files are replaced");
    std::string keptAt;
    {
        const std::lock_guard lock(mutex_);
        makeFolderLocked();
        keptAt = folder_ + std::string(relativePart(path, target_));
        const std::vector<std::string> made = makeFoldersFor(fileSystem_, keptAt);
        madeFolders_.insert(madeFolders_.end(), made.begin(), made.end());
    }
    // A second name in the backups where the volume has them: the file stays
    // in place until its replacement is renamed over it, so that no moment
    // leaves the name empty.
    if (!leaveInPlace || !fileSystem_.linkFile(path, keptAt)) fileSystem_.moveFile(path, keptAt);
    const std::lock_guard lock(mutex_);
    ++count_;
    return keptAt;
}

void BackupRun::putBack(const std::string& keptAt, const std::string& path) {
    // Still in place (kept under a second name, and the replacement failed): only the second name goes.
    if (fileSystem_.whatStandsAt(path).kind != StandingEntry::Nothing) {
        fileSystem_.makePlain(keptAt);
        fileSystem_.removeFile(keptAt);
    }
    else fileSystem_.moveFile(keptAt, path);
    const std::lock_guard lock(mutex_);
    --count_;
}

std::size_t BackupRun::count() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

std::string BackupRun::folder() const {
    const std::lock_guard lock(mutex_);
    return folder_;
}

}  // namespace tamblet
