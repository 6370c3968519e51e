#include "platform/wine_registry_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tamblet::wine {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units to UTF-8, cut at the first zero; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The whole file in memory, mapped where possible.
class FileView {
public:
    explicit FileView(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                data_ = static_cast<const char*>(mapped);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~FileView() {
        if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
    }
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    std::string_view text() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// The logical line starting at pos (a line ending in "\" continues on the next
// one, as Wine writes long hex values); pos moves past it.
std::string logicalLine(std::string_view text, std::size_t& pos) {
    std::string line;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view part = text.substr(pos, end - pos);
        if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
        pos = end < text.size() ? end + 1 : end;
        if (!part.empty() && part.back() == '\\' && pos < text.size()) {
            part.remove_suffix(1);
            line += part;
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
            continue;
        }
        line += part;
        return line;
    }
}

// The end of a quoted string that starts after the opening quote at from.
std::size_t closingQuote(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] == '\\') ++i;
        else if (line[i] == '"') return i;
    }
    return std::string_view::npos;
}

// "hex(N):aa,bb,..." bytes, as UTF-16LE text.
std::string hexText(std::string_view bytes) {
    std::u16string units;
    int low = -1, nibbles = 0, value = 0;
    for (char c : bytes) {
        const int digit = hexDigit(c);
        if (digit < 0) continue;
        value = value * 16 + digit;
        if (++nibbles < 2) continue;
        if (low < 0) low = value;
        else units += static_cast<char16_t>(low | (value << 8)), low = -1;
        nibbles = value = 0;
    }
    return utf16ToUtf8(units);
}

bool hasHexData(std::string_view bytes) {
    for (char c : bytes)
        if (hexDigit(c) >= 0) return true;
    return false;
}

// Reads the value's data after "=" into result.
void readData(std::string_view data, RegistryFileValue& result) {
    if (!data.empty() && data.front() == '"') {  // plain text
        const std::size_t end = closingQuote(data, 1);
        result.text = unescapeWineString(data.substr(1, end == std::string_view::npos ? data.size() - 1 : end - 1));
        return;
    }
    if (data.rfind("str(2):\"", 0) == 0) {  // expandable text, taken as stored
        const std::size_t end = closingQuote(data, 8);
        result.text = unescapeWineString(data.substr(8, end == std::string_view::npos ? data.size() - 8 : end - 8));
        return;
    }
    for (std::string_view textKind : {"hex(1):", "hex(2):"})  // text kinds written as bytes
        if (data.rfind(textKind, 0) == 0) {
            result.text = hexText(data.substr(textKind.size()));
            return;
        }
    // Numbers and raw bytes: an error when they hold data, an empty text when not.
    const std::size_t colon = data.find(':');
    const std::string_view payload = colon == std::string_view::npos ? std::string_view() : data.substr(colon + 1);
    if (data.rfind("hex", 0) == 0 ? hasHexData(payload) : !payload.empty()) result.wrongKind = true;
    else result.text = "";
}

}  // namespace

std::string unescapeWineString(std::string_view escaped) {
    std::u16string units;
    std::string raw;  // bytes outside escapes, kept as they are (UTF-8 in practice)
    const auto flushRaw = [&] {
        // Raw bytes are UTF-8; carry them through the UTF-16 text as code points.
        for (std::size_t i = 0; i < raw.size();) {
            const unsigned char lead = static_cast<unsigned char>(raw[i]);
            char32_t c = lead;
            int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            if (lead >= 0x80 && lead < 0xC0) extra = 0, c = 0xFFFD;
            if (extra > 0) c = lead & (0x3F >> extra);
            ++i;
            for (; extra > 0 && i < raw.size(); --extra, ++i) c = (c << 6) | (static_cast<unsigned char>(raw[i]) & 0x3F);
            if (c >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(c);
            }
        }
        raw.clear();
    };
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '\\' || i + 1 == escaped.size()) {
            raw += c;
            continue;
        }
        const char next = escaped[++i];
        if (next == 'x') {
            flushRaw();
            int value = 0, digits = 0;
            while (digits < 4 && i + 1 < escaped.size() && hexDigit(escaped[i + 1]) >= 0) value = value * 16 + hexDigit(escaped[++i]), ++digits;
            units += static_cast<char16_t>(value);
            continue;
        }
        raw += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next == '0' ? '\0' : next;
    }
    flushRaw();
    return utf16ToUtf8(units);
}

RegistryFileValue readRegistryValue(const std::string& file, std::span<const std::string_view> sections,
                                    std::string_view valueName) {
    RegistryFileValue result;
    const FileView view(file);
    const std::string_view text = view.text();

    // Section headers read "[Software\\THQ\\Company of Heroes] 1700000000". A
    // registry has hundreds of thousands of lines: the file is searched from
    // "]" to "]", and each is taken for the end of one of our names only when
    // a "[" at the start of a line stands exactly that name's length before it.
    std::size_t bestRank = sections.size(), bestStart = 0;
    for (std::size_t close = text.find(']'); close != std::string_view::npos && bestRank > 0; close = text.find(']', close + 1)) {
        for (std::size_t rank = 0; rank < bestRank; ++rank) {
            const std::size_t length = sections[rank].size();
            if (close < length + 1) continue;
            const std::size_t open = close - length - 1;
            if (text[open] != '[' || (open > 0 && text[open - 1] != '\n')) continue;
            const std::string_view name = text.substr(open + 1, length);
            if (!equalsIgnoringCase(name, sections[rank])) continue;
            const std::size_t lineEnd = text.find('\n', close);
            bestRank = rank;
            bestStart = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
            result.section = std::string(name);
        }
    }
    if (bestRank == sections.size()) return result;
    result.keyFound = true;

    // The key's values, up to the next section.
    for (std::size_t pos = bestStart; pos < text.size() && text[pos] != '[';) {
        const std::string line = logicalLine(text, pos);
        if (line.empty() || line.front() != '"') continue;
        const std::size_t nameEnd = closingQuote(line, 1);
        if (nameEnd == std::string::npos || nameEnd + 1 >= line.size() || line[nameEnd + 1] != '=') continue;
        if (!equalsIgnoringCase(unescapeWineString(std::string_view(line).substr(1, nameEnd - 1)), valueName)) continue;
        readData(std::string_view(line).substr(nameEnd + 2), result);
        break;
    }
    return result;
}

}  // namespace tamblet::wine
