#pragma once
// The -j/--jobs option every command that works on several threads takes:
// declared, defaulted and checked in one place.
#include <optional>
#include <string>

namespace tamblet::cli {

class CommandOptions;

class JobsOption {
public:
    /// Adds -j/--jobs to command; what names what runs at once ("Files converted").
    void declare(CommandOptions& command, const std::string& what);
    /// The number given (1 to 64), or one per core, at most 8; nullopt after
    /// saying on standard error why the text given is none (exit 2).
    std::optional<unsigned> value() const;

private:
    std::string typed_;
};

}  // namespace tamblet::cli
