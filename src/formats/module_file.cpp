/*
 * Parses an INI-like module file into lines that keep their written text beside the section, key
 * and value read from it. Lookups compare names without regard to case, and edits change a line's
 * text and its parsed parts together, so both must stay in agreement. The changed_ flag decides
 * whether text() gives back the original or joins the lines anew. Edits try to keep the author's
 * spelling, spacing and comments. From the parsed lines, dataSources() builds the ordered list of
 * folders and archives.
 */
#include "formats/module_file.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace tamblet::module {
namespace {

// The result is a view into the caller's characters, which must outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 may have.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "archive.07" -> 7; nothing for other keys.
std::optional<unsigned> archiveNumber(std::string_view key) {
    const std::string name = lowered(key);
    // The size test turns away a bare "archive." without digits.
    if (name.rfind("archive.", 0) != 0 || name.size() == 8) return std::nullopt;
    unsigned number = 0;
    for (const char c : name.substr(8)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal is given no end for b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Stops at the first bad line with a ParseError that carries its number, counted from 1. A line
// break at the end of the text adds no empty line.
ModuleFile ModuleFile::parse(std::string_view text) {
    ModuleFile file;
    file.original_ = std::string(text);
    std::string section;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(at, end - at);
        // The carriage return is dropped here because text() writes "\r\n" after each line itself.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        at = end + 1;
        ++number;
        // Blank lines and comments also carry the current section, so they go along when it is
        // renamed or removed. Before the first header the section is empty.
        Line line{std::string(raw), section, {}, {}, false};
        const std::string_view content = trimmed(raw);
        if (content.empty() || content.front() == ';' || content.front() == '#') {
            // A blank line or a comment: kept as it is.
        } else if (content.front() == '[') {
            if (content.back() != ']') throw ParseError(number, "a section header without its closing \"]\"");
            section = std::string(trimmed(content.substr(1, content.size() - 2)));
            if (section.empty()) throw ParseError(number, "a section without a name");
            // A header belongs to the section it opens, not to the one before it.
            line.section = section;
            line.header = true;
        } else {
            // The first "=" splits the line, so a value may itself contain "=".
            const std::size_t equals = content.find('=');
            if (equals == std::string_view::npos) throw ParseError(number, "neither a section, a key = value line nor a comment");
            if (section.empty()) throw ParseError(number, "a key before the first section");
            line.key = std::string(trimmed(content.substr(0, equals)));
            line.value = std::string(trimmed(content.substr(equals + 1)));
            if (line.key.empty()) throw ParseError(number, "a value without a key");
        }
        file.lines_.push_back(std::move(line));
    }
    return file;
}

std::string ModuleFile::text() const {
    // Without an edit the text comes back byte for byte, with its own line endings. After one,
    // each line ends in "\r\n", the last included.
    if (!changed_) return original_;
    std::string out;
    for (const Line& line : lines_) out += line.text + "\r\n";
    return out;
}

// The first match wins when a key is repeated. Blank and comment lines have an empty key, which
// the last test keeps from matching an empty request. A key with nothing after "=" gives an empty
// string, not none.
std::optional<std::string> ModuleFile::value(std::string_view section, std::string_view key) const {
    for (const Line& line : lines_)
        if (!line.header && sameName(line.section, section) && sameName(line.key, key) && !line.key.empty()) return line.value;
    return std::nullopt;
}

namespace {

// Where a "key = value" line's parts lie: its indent ends at keyStart, the
// key at keyEnd, the separator (blanks, "=", blanks) at valueStart.
struct KeyValueSpans {
    std::size_t keyStart, keyEnd, valueStart;
};

std::optional<KeyValueSpans> spansOf(const std::string& text) {
    const std::size_t equals = text.find('=');
    const std::size_t keyStart = text.find_first_not_of(" \t");
    if (equals == std::string::npos || keyStart == std::string::npos || keyStart >= equals) return std::nullopt;
    // In "  Folder = Data" the key spans 2 to 8 and the value starts at 11. The test above ensures
    // that equals is at least 1, so equals - 1 cannot wrap. Without a value the search finds
    // nothing, and valueStart becomes the text's size.
    return KeyValueSpans{keyStart, text.find_last_not_of(" \t", equals - 1) + 1,
                         std::min(text.find_first_not_of(" \t", equals + 1), text.size())};
}

}  // namespace

// Keeps the line's indent and separator, so "  a=1" with key b and value 2 becomes "  b=2". Blanks
// after the old value are lost.
std::string ModuleFile::respelled(const Line& line, std::string_view key, std::string_view value) {
    const std::optional<KeyValueSpans> at = spansOf(line.text);
    if (!at) return std::string(key) + " = " + std::string(value);
    return line.text.substr(0, at->keyStart) + std::string(key) + line.text.substr(at->keyEnd, at->valueStart - at->keyEnd) +
           std::string(value);
}

// The first key line of the section sets the style for new ones; a section without keys gets " =
// ".
std::string ModuleFile::separatorOf(std::string_view section) const {
    for (const Line& line : lines_) {
        if (line.header || line.key.empty() || !sameName(line.section, section)) continue;
        if (const std::optional<KeyValueSpans> at = spansOf(line.text))
            return line.text.substr(at->keyEnd, at->valueStart - at->keyEnd);
    }
    return " = ";
}

// Makes the keys that begin with stem match values, numbered from 1. Existing lines are reused in
// file order, surplus ones are removed and missing ones added. With three lines and two values,
// the first two become 01 and 02 and the third goes.
void ModuleFile::setNumberedValues(std::string_view section, std::string_view stem, const std::vector<std::string>& values) {
    std::vector<std::size_t> numbered;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i].header && sameName(lines_[i].section, section) && lines_[i].key.size() >= stem.size() &&
            sameName(std::string_view(lines_[i].key).substr(0, stem.size()), stem))
            numbered.push_back(i);
    // Takes the stem as the line spells it, so "Archive." keeps its capital, and pads numbers
    // below ten: 7 gives "07".
    const auto numberedKey = [&](const std::string& written, std::size_t n) {
        return written.substr(0, stem.size()) + (n < 10 ? "0" : "") + std::to_string(n);
    };
    for (std::size_t n = 0; n < values.size() && n < numbered.size(); ++n) {
        Line& line = lines_[numbered[n]];
        const std::string key = numberedKey(line.key, n + 1);
        // Skipping equal lines leaves changed_ alone, so setting the same values again keeps the
        // original text.
        if (line.key == key && line.value == values[n]) continue;
        line.text = respelled(line, key, values[n]);
        line.key = key;
        line.value = values[n];
        changed_ = true;
    }
    // Lines beyond the values go, last first; values beyond the lines follow the last of them, written alike.
    for (std::size_t n = numbered.size(); n > values.size(); --n) removeLine(numbered[n - 1]);
    if (values.size() <= numbered.size()) return;
    if (numbered.empty()) {
        // With no line to copy from, setValue() places each key after the one added before it, and
        // creates the section if needed.
        for (std::size_t n = 0; n < values.size(); ++n) setValue(section, numberedKey(std::string(stem), n + 1), values[n]);
        return;
    }
    // A copy, not a reference, because the inserts below may move the lines in memory.
    const Line model = lines_[numbered.back()];
    std::size_t at = numbered.back() + 1;
    for (std::size_t n = numbered.size(); n < values.size(); ++n, ++at) {
        const std::string key = numberedKey(model.key, n + 1);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{respelled(model, key, values[n]), model.section, key, values[n], false});
    }
    changed_ = true;
}

// Changes the first line with this key, keeping its spelling of the key. Otherwise it adds a line
// to the section, or a new section at the end of the file.
void ModuleFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string text = std::string(key) + separatorOf(section) + std::string(value);
    std::optional<std::size_t> lastOfSection;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (!sameName(line.section, section)) continue;
        if (!line.header && sameName(line.key, key) && !line.key.empty()) {
            if (line.value == value) return;
            line.text = respelled(line, line.key, value);
            line.value = std::string(value);
            changed_ = true;
            return;
        }
        // Blank lines and comments do not count, so a new key lands before the gap that parts this
        // section from the next.
        if (line.header || !line.key.empty()) lastOfSection = i;
    }
    changed_ = true;
    Line added{text, std::string(section), std::string(key), std::string(value), false};
    if (lastOfSection) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*lastOfSection + 1), std::move(added));
        return;
    }
    lines_.push_back(Line{"[" + std::string(section) + "]", std::string(section), {}, {}, true});
    lines_.push_back(std::move(added));
}

// Later lines move down by one, so a caller that removes several by index must start from the
// last.
void ModuleFile::removeLine(std::size_t index) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    changed_ = true;
}

// The new section goes above the first header named before, or to the end when there is none.
void ModuleFile::insertSection(std::string_view before, std::string_view name, const std::vector<std::pair<std::string, std::string>>& keys) {
    std::size_t at = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].header && sameName(lines_[i].section, before)) {
            at = i;
            break;
        }
    std::vector<Line> added{Line{"[" + std::string(name) + "]", std::string(name), {}, {}, true}};
    for (const auto& [key, value] : keys) added.push_back(Line{key + " = " + value, std::string(name), key, value, false});
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    changed_ = true;
}

void ModuleFile::renameSection(std::string_view from, std::string_view to) {
    if (from == to) return;
    // A copy, since from may view a section name stored in these very lines, which the loop
    // overwrites.
    const std::string old(from);
    for (Line& line : lines_) {
        if (!sameName(line.section, old)) continue;
        if (line.header) {
            // Text outside the brackets stays, so an indented header keeps its indent.
            const std::size_t open = line.text.find('['), close = line.text.rfind(']');
            line.text = line.text.substr(0, open + 1) + std::string(to) + line.text.substr(close);
        }
        line.section = std::string(to);
    }
    changed_ = true;
}

void ModuleFile::removeSection(std::string_view name) {
    // Copied because remove_if moves lines about, and name may point into one of them.
    const std::string removed(name);
    const auto end = std::remove_if(lines_.begin(), lines_.end(), [&](const Line& line) { return sameName(line.section, removed); });
    // When nothing matched, changed_ stays as it was and the original text survives.
    if (end == lines_.end()) return;
    lines_.erase(end, lines_.end());
    changed_ = true;
}

// Puts the comment above the present first line and replaces nothing. The same comment is not
// added twice in a row, and its empty section ties it to none.
void ModuleFile::setFirstLine(std::string_view comment) {
    if (!lines_.empty() && lines_.front().text == comment) return;
    lines_.insert(lines_.begin(), Line{std::string(comment), {}, {}, {}, false});
    changed_ = true;
}

std::vector<std::string> ModuleFile::sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_)
        if (line.header) names.push_back(line.section);
    return names;
}

// Sections of the same name are read as one, and repeated keys are all returned, in file order.
std::vector<std::pair<std::string, std::string>> ModuleFile::keys(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const Line& line : lines_)
        if (!line.header && !line.key.empty() && sameName(line.section, section)) found.emplace_back(line.key, line.value);
    return found;
}

// Turns each "data:" section into a source: "Data:Sound:2" has kind "sound" and order 2.
std::vector<DataSource> ModuleFile::dataSources() const {
    std::vector<DataSource> sources;
    std::vector<std::string> kinds;  // in order of first appearance
    for (const std::string& name : sections()) {
        const std::string low = lowered(name);
        if (low.rfind("data:", 0) != 0) continue;
        DataSource source;
        source.section = name;
        std::string_view rest = std::string_view(name).substr(5);
        const std::size_t colon = rest.find(':');
        source.kind = lowered(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            unsigned number = 0;
            // Nothing after the colon, or a character that is not a digit, leaves order unset; the
            // kind still counts.
            bool digits = colon + 1 < rest.size();
            for (const char c : rest.substr(colon + 1)) {
                if (c < '0' || c > '9') digits = false;
                else number = number * 10 + static_cast<unsigned>(c - '0');
            }
            if (digits) source.order = number;
        }
        // The folder first, then the archives by their numbers.
        std::vector<std::pair<unsigned, std::string>> archives;
        for (const auto& [key, value] : keys(name)) {
            if (sameName(key, "folder")) source.entries.push_back({false, value});
            else if (const std::optional<unsigned> n = archiveNumber(key)) archives.emplace_back(*n, value);
        }
        // The numbers decide, not the order in the file; archives with equal numbers keep their
        // file order.
        std::stable_sort(archives.begin(), archives.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [n, path] : archives) source.entries.push_back({true, std::move(path)});
        if (std::find(kinds.begin(), kinds.end(), source.kind) == kinds.end()) kinds.push_back(source.kind);
        sources.push_back(std::move(source));
    }
    // Kinds stay in order of first appearance, and within a kind the numbers decide, a missing one
    // counting as 0. Sound:2, Music, Sound:1 becomes Sound:1, Sound:2, Music.
    std::stable_sort(sources.begin(), sources.end(), [&](const DataSource& a, const DataSource& b) {
        const auto kindAt = [&](const std::string& kind) { return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin(); };
        if (a.kind != b.kind) return kindAt(a.kind) < kindAt(b.kind);
        return a.order.value_or(0) < b.order.value_or(0);
    });
    return sources;
}

}  // namespace tamblet::module
