/*
 * Tells what a sound file is by parsing its headers through one small window, and puts the result
 * into words. examineSound looks at the first bytes and hands over to the WAVE chunk walk, the
 * MPEG frame search or a guess at what else the file may be. Faults in the data become entries in
 * problems, so facts gathered before them are kept. noSoundReason and the describing functions
 * work from the finished SoundFacts alone and read no more of the file.
 */
#include "formats/sound_facts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/little_endian.h"
#include "formats/sound_format.h"
#include "formats/wave_chunks.h"

namespace tamblet::sound {
namespace {

// This is also how far behind a tag the first MPEG frame is searched for.
constexpr std::size_t kWindowSize = 4096;

// The first byte is widened before the shift, since a promoted int shifted by 24 could reach the
// sign bit.
std::uint32_t be32(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Reads exactly size bytes at offset into a small buffer, or nothing.
class Reader {
public:
    // Only a reference to read is kept, so the callable must outlive the Reader.
    Reader(const ReadAt& read, std::uint64_t total) : read_(read), total_(total) {}
    std::uint64_t total() const { return total_; }

    // The bytes from offset: the rest of the window in hand when it holds at
    // least wanted of them (or all the file has there), else a full window
    // read anew at offset. Fewer at the end of the file.
    std::span<const std::uint8_t> window(std::uint64_t offset, std::size_t wanted = 1) {
        // The comparison keeps total_ - offset from wrapping when a chunk or tag points past the
        // end.
        const std::uint64_t reachable = offset < total_ ? std::min<std::uint64_t>(kWindowSize, total_ - offset) : 0;
        const bool inHand = offset >= start_ && offset < start_ + size_;
        // Limiting wanted to what is reachable avoids pointless rereading near the end: with 100
        // bytes in hand of a 100-byte file, asking for 40 at offset 90 is answered with the last
        // 10.
        if (!inHand || start_ + size_ - offset < std::min<std::uint64_t>(wanted, reachable)) {
            start_ = offset;
            size_ = reachable > 0 ? read_(offset, std::span(buffer_).first(static_cast<std::size_t>(reachable))) : 0;
        }
        // The span points into buffer_, so the next call that reads anew overwrites what it shows.
        // Callers copy what they need for longer.
        return std::span<const std::uint8_t>(buffer_).subspan(offset - start_, size_ - (offset - start_));
    }
    // True when size bytes at offset could be read into out.
    bool exact(std::uint64_t offset, std::size_t size, std::uint8_t* out) {
        // A size above kWindowSize could never be met; the callers here ask for 40 bytes at most.
        const std::span<const std::uint8_t> bytes = window(offset, size);
        if (bytes.size() < size) return false;
        std::memcpy(out, bytes.data(), size);
        return true;
    }

private:
    const ReadAt& read_;
    std::uint64_t total_;
    std::array<std::uint8_t, kWindowSize> buffer_;  // only what was read is looked at
    std::uint64_t start_ = 0;
    std::size_t size_ = 0;
};

std::string bytesText(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Walks the chunks until both fmt and data are found, a header cannot be read or the chunk limit
// is reached. The playing time is worked out only afterwards, because it needs values from several
// chunks. A fact chunk counts only if it comes before the walk ends.
void examineWave(Reader& in, SoundFacts& facts) {
    facts.kind = Kind::Wave;
    WaveFacts& wave = facts.wave;
    bool haveFormat = false, haveData = false;
    std::uint64_t factSamples = 0;
    // The first chunk follows "RIFF", the 4-byte RIFF size and "WAVE".
    std::uint64_t at = 12;
    for (int chunks = 0; chunks < kMostWaveChunks && !(haveFormat && haveData); ++chunks) {
        std::array<std::uint8_t, 8> header{};
        if (!in.exact(at, header.size(), header.data())) break;
        const std::uint32_t size = le32(&header[4]);
        const std::uint64_t body = at + 8;
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            std::array<std::uint8_t, 40> format{};
            // Longer fmt chunks are read only as far as the fields used here; shorter ones leave
            // the rest of format zero.
            const std::size_t wanted = std::min<std::size_t>(size, format.size());
            if (size < 16 || !in.exact(body, wanted, format.data())) {
                facts.problems.push_back("its fmt chunk is too short (" + bytesText(size) + ")");
                return;
            }
            haveFormat = wave.formatKnown = true;
            wave.formatTag = le16(&format[0]);
            wave.channels = le16(&format[2]);
            wave.sampleRate = le32(&format[4]);
            wave.bytesPerSecond = le32(&format[8]);
            wave.blockAlign = le16(&format[12]);
            wave.bitsPerSample = le16(&format[14]);
            // Bytes 24 and 25 hold the sub-format's tag, so at least 26 must have been read. A
            // shorter chunk keeps 0xFFFE as its tag and is not marked extensible.
            if (wave.formatTag == 0xFFFE && wanted >= 26) {  // the sub-format GUID starts with the plain tag
                wave.extensible = true;
                wave.formatTag = le16(&format[24]);
            }
        } else if (std::memcmp(header.data(), "fact", 4) == 0) {
            std::array<std::uint8_t, 4> samples{};
            if (size >= 4 && in.exact(body, 4, samples.data())) factSamples = le32(samples.data());
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            haveData = true;
            wave.dataSize = size;
            // With 600 bytes left and a stated size of 1000, missingBytes becomes 400. A
            // placeholder size counts as streamed only if it also exceeds what is there.
            const std::uint64_t available = in.total() > body ? in.total() - body : 0;
            // A writer that could not go back to fill in the size (a pipe) leaves a placeholder.
            if (isStreamedSize(size) && size > available) wave.streamed = true;
            else if (size > available) wave.missingBytes = size - available;
        }
        // A 5-byte chunk with its body at 44 puts the next header at 50. The sum is 64-bit, so a
        // large 32-bit size cannot wrap it back to an earlier offset.
        at = body + size + (size & 1);  // odd-sized chunks carry a pad byte
    }
    if (!haveFormat) facts.problems.push_back("it has no fmt chunk");
    if (!haveData) facts.problems.push_back("it has no data chunk");
    if (haveFormat && (wave.channels == 0 || wave.sampleRate == 0))
        facts.problems.push_back("its fmt chunk states " + std::to_string(wave.channels) + " channels at " +
                                 std::to_string(wave.sampleRate) + " Hz");
    if (wave.missingBytes > 0)
        facts.problems.push_back("truncated: its data chunk reaches " + bytesText(wave.missingBytes) +
                                 " past the end of the file");
    // A streamed file's stated size says nothing about its length, so seconds stays unset.
    if (!haveFormat || !haveData || wave.sampleRate == 0 || wave.streamed) return;

    // missingBytes is a part of dataSize, so this cannot go below zero.
    const std::uint64_t playable = wave.dataSize - wave.missingBytes;
    const bool linear = wave.formatTag == 1 || wave.formatTag == 3 || wave.formatTag == 6 || wave.formatTag == 7;
    // These encodings store one frame per block, and the integer division drops a partial last
    // one: 176401 bytes in blocks of 4 are 44100 frames, 1 second at 44100 Hz. For other encodings
    // the fact chunk's count is preferred, but only for a complete file, since it covers the whole
    // sound. The byte rate is the last resort.
    if (linear && wave.blockAlign > 0) facts.seconds = static_cast<double>(playable / wave.blockAlign) / wave.sampleRate;
    else if (factSamples > 0 && wave.missingBytes == 0) facts.seconds = static_cast<double>(factSamples) / wave.sampleRate;
    else if (wave.bytesPerSecond > 0) facts.seconds = static_cast<double>(playable) / wave.bytesPerSecond;
}

// The header of an MPEG audio frame.
struct FrameHeader {
    int versionIndex = 0;  // 0: 2.5, 2: 2, 3: 1
    int layer = 0;
    int bitRate = 0;
    int sampleRate = 0;
    int channelModeIndex = 0;
};

// Unpacks the four bytes at p, which must all be readable. FF FB 90 00 gives version index 3 (MPEG
// 1), layer bits 1 (layer 3), bit rate index 9 (128 kbit/s), rate index 0 (44100 Hz) and mode 0
// (stereo).
std::optional<FrameHeader> frameHeaderAt(const std::uint8_t* p) {
    // Indexed by MPEG 1 or the later versions, then layer - 1, then the header's 4-bit index; the
    // values are kbit/s.
    static constexpr int kBitRates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    FrameHeader h;
    h.versionIndex = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitRateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Reserved values and free-format frames (bit rate index 0) are refused. This keeps the table
    // lookups in range and both rates above zero, which later divisions rely on.
    if (h.versionIndex == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    h.layer = 4 - layerBits;
    h.bitRate = kBitRates[h.versionIndex == 3 ? 0 : 1][h.layer - 1][bitRateIndex];
    h.sampleRate = kSampleRates[h.versionIndex][rateIndex];
    h.channelModeIndex = p[3] >> 6;
    return h;
}

int samplesPerFrame(const FrameHeader& h) {
    if (h.layer == 1) return 384;
    // Layer II has 1152 samples in each version; only layer III drops to 576 outside MPEG 1.
    if (h.layer == 2 || h.versionIndex == 3) return 1152;
    return 576;
}

// The size of an ID3v2 tag at the start of bytes (header, body and footer), or 0.
std::uint64_t id3v2Size(std::span<const std::uint8_t> bytes) {
    // A tag found here gives at least 10, so 0 can stand for none.
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "ID3", 3) != 0) return 0;
    std::uint64_t size = 0;
    // The bytes 00 00 02 01 give 2 * 128 + 1 = 257, which makes the tag 267 bytes long without a
    // footer.
    for (int i = 6; i < 10; ++i) size = size << 7 | (bytes[i] & 0x7F);  // "synchsafe": 7 bits per byte
    // Flag 0x10 announces a 10-byte footer, which the stored size leaves out.
    return 10 + size + ((bytes[5] & 0x10) != 0 ? 10 : 0);
}

// Reads the length header (Xing/Info or VBRI) in the first frame, if there
// is one, and the encoder's delay and padding of a LAME tag behind it.
void readLengthHeader(Reader& in, const FrameHeader& h, SoundFacts& facts) {
    // The zero-filled copy lets the fixed offsets below be read even when the file ends early;
    // absent bytes then match no signature.
    std::array<std::uint8_t, 256> frame{};
    const std::span<const std::uint8_t> bytes = in.window(facts.mpeg.audioStart, frame.size());
    std::memcpy(frame.data(), bytes.data(), std::min(bytes.size(), frame.size()));
    const bool mono = h.channelModeIndex == 3;
    // The header sits behind the 4-byte frame header and the side information, whose size depends
    // on version and channels: offset 36 for MPEG 1 stereo, 21 for MPEG 1 mono.
    const std::size_t xing = 4 + (h.versionIndex == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    std::uint64_t frames = 0;
    std::uint64_t silent = 0;  // samples the encoder added before and after the sound
    if (std::memcmp(&frame[xing], "Xing", 4) == 0 || std::memcmp(&frame[xing], "Info", 4) == 0) {
        facts.mpeg.lengthHeader.assign(reinterpret_cast<const char*>(&frame[xing]), 4);
        const std::uint32_t flags = be32(&frame[xing + 4]);
        // Each optional field is present only if its flag is set, always in this order. With all
        // four, at ends 112 bytes further on, at most at 156, still well inside frame.
        std::size_t at = xing + 8;
        if ((flags & 1) != 0) {
            frames = be32(&frame[at]);
            at += 4;
        }
        if ((flags & 2) != 0) at += 4;    // stream size
        if ((flags & 4) != 0) at += 100;  // seek table
        if ((flags & 8) != 0) at += 4;    // quality
        if (at + 24 <= frame.size() && std::memcmp(&frame[at], "LAME", 4) == 0) {
            // Two 12-bit numbers share three bytes: 24 04 80 holds 0x240 = 576 and 0x480 = 1152,
            // together 1728 samples.
            const std::uint8_t* p = &frame[at + 21];
            silent = static_cast<std::uint64_t>(p[0] << 4 | p[1] >> 4) + ((p[1] & 0x0F) << 8 | p[2]);
        }
    } else if (std::memcmp(&frame[36], "VBRI", 4) == 0) {
        facts.mpeg.lengthHeader = "VBRI";
        // VBRI stands at offset 36 whatever the channel mode, with its frame count 14 bytes in.
        frames = be32(&frame[36 + 14]);
    }
    const std::uint64_t samples = frames * samplesPerFrame(h);
    // Without a frame count nothing is set here, and examineMpeg falls back to an estimate.
    if (frames > 0) {
        // 1000 frames of 1152 samples less 1728 leave 1150272, or 26.083 s at 44100 Hz. A silent
        // count as large as the sound itself is ignored, so the subtraction cannot wrap.
        facts.seconds = static_cast<double>(samples > silent ? samples - silent : samples) / h.sampleRate;
        // The header frame holds no sound: the average is over the frames that do.
        const double headerFrame = samplesPerFrame(h) / 8.0 * h.bitRate * 1000.0 / h.sampleRate;
        const double bytes = std::max(0.0, static_cast<double>(in.total() - facts.mpeg.audioStart) - headerFrame);
        // samples still includes the encoder's added ones, because their frames take up bytes too.
        facts.mpeg.averageBitRate = static_cast<int>(std::lround(bytes * 8.0 * h.sampleRate / static_cast<double>(samples) / 1000.0));
    }
}

void examineMpeg(Reader& in, SoundFacts& facts, std::uint64_t tagSize) {
    facts.kind = Kind::Mpeg;
    MpegFacts& mpeg = facts.mpeg;
    mpeg.tagSize = tagSize;
    // Must precede the search, which subtracts tagSize from the total.
    if (tagSize > in.total()) {
        facts.problems.push_back("its ID3v2 tag states " + bytesText(tagSize) + ", more than the file holds");
        return;
    }
    // The first frame: right behind the tag, or after some padding. A tag
    // that ends near the end of the window in hand leaves too little of it
    // for the search: then a full window is read at the tag's end.
    std::optional<FrameHeader> header;
    for (const std::size_t wanted : {std::size_t{4}, kWindowSize}) {
        const std::span<const std::uint8_t> bytes = in.window(tagSize, wanted);
        for (std::size_t i = 0; i + 4 <= bytes.size() && !header; ++i)
            if ((header = frameHeaderAt(&bytes[i]))) mpeg.audioStart = tagSize + i;
        // Stops when the bytes already searched reach as far as a fresh window would. A 4090-byte
        // tag leaves only 6 bytes of the first window, so a second pass reads from 4090.
        if (header || bytes.size() >= std::min<std::uint64_t>(kWindowSize, in.total() - tagSize)) break;
    }
    if (!header) {
        facts.problems.push_back("no MPEG audio frame follows its ID3v2 tag");
        return;
    }
    static constexpr const char* kVersions[] = {"2.5", "", "2", "1"};
    static constexpr const char* kModes[] = {"stereo", "joint stereo", "dual channel", "mono"};
    // Index 1, the empty name, cannot occur: frameHeaderAt refuses it.
    mpeg.version = kVersions[header->versionIndex];
    mpeg.layer = header->layer;
    mpeg.bitRate = header->bitRate;
    mpeg.sampleRate = header->sampleRate;
    mpeg.channelMode = kModes[header->channelModeIndex];
    readLengthHeader(in, *header, facts);
    if (!facts.seconds) {
        // Assumes that the first frame's bit rate holds to the end of the file: 480000 bytes at
        // 128 kbit/s make 30 s.
        facts.seconds = static_cast<double>(in.total() - mpeg.audioStart) * 8.0 / (mpeg.bitRate * 1000.0);
        facts.secondsEstimated = true;
    }
}

// What a file that is no sound of ours is, when its first bytes say so.
std::string identifyOther(std::span<const std::uint8_t> head) {
    const auto startsWith = [&](const char* magic, std::size_t at = 0) {
        const std::size_t n = std::strlen(magic);
        return head.size() >= at + n && std::memcmp(head.data() + at, magic, n) == 0;
    };
    // The signatures are tried before the text test, because most of them are printable and would
    // otherwise pass as text.
    if (startsWith("OggS")) return "an Ogg stream";
    if (startsWith("fLaC")) return "a FLAC file";
    if (startsWith("fssm")) return "a sound container (.smf) itself, not a sound";
    // WAVE files were taken by examineSound before this, so a form found here is another one.
    if (startsWith("RIFF") && head.size() >= 12) {
        std::string form(reinterpret_cast<const char*>(head.data() + 8), 4);
        // Unprintable bytes are replaced because the form goes into a message.
        for (char& c : form)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
        return "a RIFF file of form \"" + form + "\", not WAVE";
    }
    if (startsWith("ftyp", 4)) return "an MP4 file";
    // Text: printable ASCII and white space, or UTF-8, in the first bytes.
    const std::size_t looked = std::min<std::size_t>(head.size(), 256);
    if (looked == 0) return "";
    for (std::size_t i = 0; i < looked; ++i) {
        const unsigned char c = head[i];
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) return "";
        if (c < 0x80) continue;
        // A UTF-8 sequence: a lead byte and its continuation bytes (one cut off at the end is fine).
        const std::size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        // Stray continuation bytes, C0, C1 and anything from F5 up cannot start a sequence, so the
        // data is not text.
        if (more == 0) return "";
        for (std::size_t k = 1; k <= more && i + k < looked; ++k)
            if ((head[i + k] & 0xC0) != 0x80) return "";
        // Skips the continuation bytes, and the loop's own step skips the lead byte: E2 82 AC
        // moves i on by 3.
        i += more;
    }
    return "text";
}

}  // namespace

SoundFacts examineSound(const ReadAt& read, std::uint64_t totalSize) {
    SoundFacts facts;
    Reader in(read, totalSize);
    const std::span<const std::uint8_t> head = in.window(0);
    // Copied at once, since head is a view that later reads may overwrite.
    facts.firstBytes.assign(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, head.size())));
    if (totalSize == 0) {
        facts.problems.push_back("the sound is empty");
        return facts;
    }
    if (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0) {
        examineWave(in, facts);
        // Runs after examineWave, whose facts it judges. An empty reason is not stored, because
        // healthy() takes any entry as a fault.
        if (const std::string why = noSoundReason(facts); !why.empty()) facts.problems.push_back(why);
    } else if (const std::uint64_t tag = id3v2Size(head); tag > 0) {
        examineMpeg(in, facts, tag);
    } else if (head.size() >= 4 && frameHeaderAt(head.data())) {
        // Without a tag the frame must start at byte 0; padding before it is accepted only behind
        // a tag.
        examineMpeg(in, facts, 0);
    } else {
        facts.identified = identifyOther(head);
        facts.problems.push_back("not a WAVE or MPEG audio file: " +
                                 (!facts.identified.empty() ? facts.identified
                                  : facts.firstBytes.empty() ? std::string("it starts with nothing")
                                                             : "it starts with " + hexBytes(facts.firstBytes)));
    }
    return facts;
}

SoundFacts examineSound(std::span<const std::uint8_t> head, std::uint64_t totalSize) {
    return examineSound(readerOver(head), totalSize);
}

std::string noSoundReason(const SoundFacts& facts) {
    if (facts.kind != Kind::Wave || !facts.wave.formatKnown || facts.wave.streamed) return "";
    const WaveFacts& wave = facts.wave;
    if ((wave.formatTag == 1 || wave.formatTag == 3) && wave.bitsPerSample == 0) return "its fmt chunk states 0 bits per sample: it holds no sound";
    // seconds is set only after both fmt and data were found, so a dataSize of 0 here was stated
    // by the file and is not merely the default.
    if (facts.seconds && wave.dataSize == 0) return "it holds no samples";
    return "";
}

std::string formatName(std::uint16_t formatTag) {
    switch (formatTag) {
        case 0x0001: return "PCM";
        case 0x0002: return "MS ADPCM";
        case 0x0003: return "IEEE float";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0055: return "MPEG layer III";
        default: {
            // The longest result, "format 0xFFFF", takes 14 bytes with its terminator.
            char text[16];
            std::snprintf(text, sizeof text, "format 0x%04X", formatTag);
            return text;
        }
    }
}

std::string describeFormat(const SoundFacts& facts) {
    if (facts.kind != Kind::Unknown) return formatOf(facts).describe();
    return !facts.identified.empty() ? facts.identified : facts.firstBytes.empty() ? "empty" : "starts with " + hexBytes(facts.firstBytes);
}

std::string describeFacts(const SoundFacts& facts) {
    std::string text = describeFormat(facts);
    char number[64];
    // A layer of 0 means that no frame was found.
    if (facts.kind == Kind::Mpeg && facts.mpeg.layer > 0 && !facts.mpeg.lengthHeader.empty())
        text += ", " + facts.mpeg.lengthHeader + " header";
    if (facts.kind == Kind::Wave && facts.wave.streamed) text += ", length unknown (streamed)";
    if (facts.seconds) {
        std::snprintf(number, sizeof number, "%s%.3f s", text.empty() ? "" : ", ", *facts.seconds);
        text += number;
        if (facts.secondsEstimated) text += " (estimated)";
    }
    return text;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    char pair[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += pair;
    }
    return text;
}

}  // namespace tamblet::sound
