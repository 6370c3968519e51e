#pragma once
// The game's ".module" file: INI text that names a mod and its data sources
// ("[data:KIND]" or "[data:KIND:NN]" sections of "folder =" and
// "archive.NN =" lines). Read from CR LF or LF text; an unchanged file is
// written back byte for byte, a changed one with CR LF line ends and its
// comments, unknown sections and keys where they were.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tamblet::module {

class ParseError : public std::runtime_error {
public:
    ParseError(std::size_t line, const std::string& why)
        : std::runtime_error("line " + std::to_string(line) + ": " + why), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// One place the game looks for files, in the order it looks.
struct DataEntry {
    bool archive = false;  // an archive (path without ".sga"); else a loose folder
    std::string path;      // relative to the install folder, with "\"
};

// A "[data:KIND(:NN)]" section: its entries as the game searches them
// (the folder first, then the archives by their numbers).
struct DataSource {
    std::string kind;               // "common", "sound_low", "english"...
    std::optional<unsigned> order;  // NN, when the section has one
    std::string section;            // the section's name as written
    std::vector<DataEntry> entries;
};

class ModuleFile {
public:
    /// Throws ParseError with the line and the reason for text that is not
    /// a module file (a key before any section, a section header unclosed).
    static ModuleFile parse(std::string_view text);

    /// The text to write: the original bytes while nothing changed.
    std::string text() const;
    bool changed() const { return changed_; }

    /// The value of key in section (names compared without case), if any.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    /// Sets key in section: in its place when present, else after the
    /// section's last key (a missing section is added at the end).
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    /// Sets the numbered keys of section that begin with stem ("archive.")
    /// to values, numbered 01, 02... in file order: each line keeps its own
    /// spelling of the stem and its way of writing " = "; lines beyond the
    /// values are removed, values beyond the lines added after them.
    void setNumberedValues(std::string_view section, std::string_view stem, const std::vector<std::string>& values);
    /// Removes every key of section for which drop(key) holds.
    template <typename Predicate>
    void removeKeys(std::string_view section, Predicate drop);
    /// Adds the section with keys (in their order) before the header of
    /// section before, or at the end when there is no such section.
    void insertSection(std::string_view before, std::string_view name, const std::vector<std::pair<std::string, std::string>>& keys);
    /// Renames a section: its header line and the section of its lines.
    void renameSection(std::string_view from, std::string_view to);
    /// Removes a section: its header and every line up to the next header.
    void removeSection(std::string_view name);
    /// Puts comment (a whole line, ";; ...") before the first line, unless the first line already is it.
    void setFirstLine(std::string_view comment);
    /// The first line's text ("" for an empty file).
    std::string firstLine() const { return lines_.empty() ? std::string() : lines_.front().text; }
    /// The names of the sections, in file order.
    std::vector<std::string> sections() const;
    /// The section's keys and values, in file order.
    std::vector<std::pair<std::string, std::string>> keys(std::string_view section) const;

    /// The data sources, by kind in order of first appearance, each kind's
    /// sections by their numbers (a section without one first).
    std::vector<DataSource> dataSources() const;

private:
    struct Line {
        std::string text;     // without its line end
        std::string section;  // the section it belongs to ("" before the first)
        std::string key;      // for a "key = value" line; "" otherwise
        std::string value;
        bool header = false;
    };
    void removeLine(std::size_t index);
    // A key line's text with key and value replaced, written as line writes its own ("Folder=x", "folder = x").
    static std::string respelled(const Line& line, std::string_view key, std::string_view value);
    // How the section writes " = " between key and value (its first key line's way; " = " without one).
    std::string separatorOf(std::string_view section) const;

    std::vector<Line> lines_;
    std::string original_;
    bool changed_ = false;
};

// "a\b" compared with "A\B": names in module files ignore case.
bool sameName(std::string_view a, std::string_view b);

template <typename Predicate>
void ModuleFile::removeKeys(std::string_view section, Predicate drop) {
    for (std::size_t i = lines_.size(); i-- > 0;)
        if (!lines_[i].header && !lines_[i].key.empty() && sameName(lines_[i].section, section) && drop(lines_[i].key)) removeLine(i);
}

}  // namespace tamblet::module
