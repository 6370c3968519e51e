// tamblet-cli: the jobs of the window from a terminal or a script. Each
// command is one file of cli/commands that declares its options and runs it,
// listed in cli/commands/commands.cpp; this file hands the command line over
// (as UTF-8, on Windows too). Exit codes: cli/terminal/outcome.h.
#include <memory>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/inputs/command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32_text.h"
#endif

using namespace tamblet;

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; the core works in UTF-8.
int main() {
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(tamblet::win32::narrow(wide[i]));
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return cli::runCommandLine(cli::allCommands(), count, argv.data());
}
#else
int main(int argc, char** argv) { return cli::runCommandLine(cli::allCommands(), argc, argv); }
#endif
