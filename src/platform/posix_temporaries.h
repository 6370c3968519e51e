#pragma once
// The temporary files that writes of this process have open under a name
// (where the system cannot make unnamed ones), so that an end by a signal can
// remove them, and the leftovers of processes that ended without that chance
// can be told and removed by the next run in the same folder.
#include <mutex>
#include <set>
#include <string>

namespace tamblet {

class PosixTemporaries {
public:
    /// A fresh name in folder (ending with its separator, or empty for the
    /// current one) for a file being written: ".tamblet-PID-N.part".
    std::string freshName(const std::string& folder);

    /// Runs make (it creates the file at name and returns 0 or an errno) and
    /// remembers name until forget; after abandonAll it waits forever instead.
    int create(const std::string& name, int (*make)(const std::string& name, void* with), void* with);
    void forget(const std::string& name);

    /// Removes every remembered file and holds every later create: for the
    /// last moments of the program, ended by a signal.
    void abandonAll();

    /// Removes the leftovers of earlier processes in folder, once per folder:
    /// files of our temporary pattern whose process no longer runs (or runs
    /// under the same number since after the file was last written).
    void sweepOnce(const std::string& folder);

private:
    std::mutex mutex_;
    std::set<std::string> open_;
    bool abandoned_ = false;
    unsigned counter_ = 0;
    std::mutex sweptMutex_;
    std::set<std::string> swept_;
};

// True when the temporary file at name, last written at modified (seconds
// since the epoch), belongs to no running process: its process number is
// free, or was taken by a process started after that time.
bool isStaleTemporary(const std::string& name, long long modified);

}  // namespace tamblet
