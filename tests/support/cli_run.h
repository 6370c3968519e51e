#pragma once
// Runs tamblet-cli as a user runs it, from a shell, and gives back its exit
// code and what it printed. For the test program only: it needs TAMBLET_CLI.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/temp_folder.h"

namespace tamblet::testing {

struct CliRun {
    int exitCode;
    std::string out, err;
    /// The first line of standard error, without its line break.
    std::string firstErrorLine() const { return err.substr(0, err.find('\n')); }
};

inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// environment: assignments put in front of the command ("TZ=UTC").
inline CliRun cli(const std::vector<std::string>& args, const std::string& environment = "") {
    TempFolder capture;
    std::string command = environment + " " + quoted(TAMBLET_CLI);
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " >" + quoted(capture / "out") + " 2>" + quoted(capture / "err") + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(capture / "out"), fileText(capture / "err")};
}

}  // namespace tamblet::testing
