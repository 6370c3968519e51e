#pragma once
// A command's arguments and options, declared on the program's parser without
// including the parser's own header. That header defines the whole parser and
// its validators in every file that includes it (seconds of compiling each), so
// only command_options.cpp and command_line.cpp include it; the commands declare through
// these two small classes.
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tamblet::cli {

/// One declared argument or option, refined in place; each call returns it again.
class DeclaredOption {
public:
    explicit DeclaredOption(CLI::Option* option) : option_(option) {}

    /// It must be given.
    DeclaredOption& required();
    /// The word the help shows for its value ("" for none).
    DeclaredOption& typeName(const std::string& name);
    /// How many values each use takes.
    DeclaredOption& expected(int count);
    /// Given several times, every value is kept (in the order given).
    DeclaredOption& takeAll();
    /// Its number must lie from low to high, both included.
    DeclaredOption& within(double low, double high);
    /// It cannot be given together with other (either way round).
    DeclaredOption& excludes(const DeclaredOption& other);

private:
    CLI::Option* option_;
};

/// The arguments and options of one command (or of the program).
class CommandOptions {
public:
    explicit CommandOptions(CLI::App& parser) : parser_(&parser) {}

    /// A command below this one, as "tamblet-cli NAME" takes it.
    CommandOptions command(const std::string& name, const std::string& description);

    /// An option ("--name", "-n,--name") or, without a leading dash, an argument.
    DeclaredOption option(const std::string& names, std::string& value, const std::string& help);
    DeclaredOption option(const std::string& names, std::vector<std::string>& values, const std::string& help);
    DeclaredOption option(const std::string& names, double& value, const std::string& help);
    DeclaredOption option(const std::string& names, std::uint32_t& value, const std::string& help);
    DeclaredOption option(const std::string& names, std::uint16_t& value, const std::string& help);
    /// An option without a value: true when given.
    DeclaredOption flag(const std::string& names, bool& given, const std::string& help);

    /// The parser underneath, for the program to tell which command was chosen.
    CLI::App* parser() const { return parser_; }

private:
    CLI::App* parser_;
};

}  // namespace tamblet::cli
