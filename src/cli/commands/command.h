#pragma once
// One command of tamblet-cli: it declares its arguments and options on the
// parser, and runs once the parser has chosen it. commands.cpp lists them;
// runCommandLine (cli/inputs/command_line.h) starts the one given.
#include <memory>

#include "cli/terminal/usage.h"

namespace CLI {
class App;
}

namespace tamblet::cli {

class Command {
public:
    virtual ~Command() = default;

    /// Its name, arguments and one line, as the short usage lists it.
    virtual CommandSummary summary() const = 0;
    /// Adds the command and its options to parser; the values parsed land in the command.
    virtual CLI::App* declare(CLI::App& parser) = 0;
    /// Runs it after parsing; returns the exit code (cli/terminal/outcome.h).
    virtual int run() = 0;
};

}  // namespace tamblet::cli
