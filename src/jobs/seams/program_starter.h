#pragma once
// Starts another program and leaves it running on its own (the game, with a
// mod): Win32's CreateProcess, Qt's QProcess on Linux, a recording fake in tests.
#include <string>
#include <utility>
#include <vector>

namespace tamblet {

struct ProgramStart {
    std::string program;                 // a path, or a name looked up in PATH
    std::vector<std::string> arguments;
    std::string folder;                  // its working folder ("" the caller's)
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of the caller's
};

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    /// Starts it detached; false with the system's reason when it cannot be started.
    virtual bool start(const ProgramStart& start, std::string& whyNot) = 0;
};

}  // namespace tamblet
