/*
 * Forwards declarations to the CLI11 parser. CommandOptions adds options and subcommands to the
 * parser it points at and hands back a DeclaredOption, whose methods refine that option and return
 * it for chaining. Both classes hold bare pointers to objects they do not own, so the parser must
 * outlive their use.
 */
#include "cli/inputs/command_options.h"

#include <cmath>

#include <CLI/CLI.hpp>

namespace tamblet::cli {

DeclaredOption& DeclaredOption::required() {
    option_->required();
    return *this;
}

DeclaredOption& DeclaredOption::typeName(const std::string& name) {
    option_->type_name(name);
    return *this;
}

DeclaredOption& DeclaredOption::expected(int count) {
    option_->expected(count);
    return *this;
}

DeclaredOption& DeclaredOption::takeAll() {
    option_->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return *this;
}

DeclaredOption& DeclaredOption::within(double low, double high) {
    // Not a number compares false with either bound: refused here, as a range's own check lets it through.
    option_->check(CLI::Validator(
        [](std::string& text) {
            // Text that is no number fails the cast and passes this check; the range check below
            // refuses it. The text "nan" does cast, and is refused here. An empty result string
            // means the value is accepted.
            double value = 0;
            return CLI::detail::lexical_cast(text, value) && std::isnan(value) ? std::string("Value is not a number") : std::string();
        },
        "", "not NaN"));
    option_->check(CLI::Range(low, high));
    return *this;
}

DeclaredOption& DeclaredOption::excludes(const DeclaredOption& other) {
    option_->excludes(other.option_);
    return *this;
}

CommandOptions CommandOptions::command(const std::string& name, const std::string& description) {
    return CommandOptions(*parser_->add_subcommand(name, description));
}

// The parser keeps a reference to value and writes to it during the parse, so the variable must
// live until then; the same holds for the other overloads and for flag().
DeclaredOption CommandOptions::option(const std::string& names, std::string& value, const std::string& help) {
    return DeclaredOption(parser_->add_option(names, value, help));
}

DeclaredOption CommandOptions::option(const std::string& names, std::vector<std::string>& values, const std::string& help) {
    return DeclaredOption(parser_->add_option(names, values, help));
}

DeclaredOption CommandOptions::option(const std::string& names, double& value, const std::string& help) {
    return DeclaredOption(parser_->add_option(names, value, help));
}

DeclaredOption CommandOptions::option(const std::string& names, std::uint32_t& value, const std::string& help) {
    return DeclaredOption(parser_->add_option(names, value, help));
}

DeclaredOption CommandOptions::option(const std::string& names, std::uint16_t& value, const std::string& help) {
    return DeclaredOption(parser_->add_option(names, value, help));
}

DeclaredOption CommandOptions::flag(const std::string& names, bool& given, const std::string& help) {
    return DeclaredOption(parser_->add_flag(names, given, help));
}

}  // namespace tamblet::cli
