#pragma once
// One decoded sound made into a WAVE file of another rate, channel count,
// sample width or encoding, with a gain on the way: the whole chain a
// replacement goes through to be like the sound it replaces.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/edit_checks.h"
#include "audio/loudness.h"
#include "audio/mp3_encoder.h"
#include "formats/sound_decoder.h"
#include "formats/sound_facts.h"
#include "formats/sound_format.h"

namespace tamblet::audio {

enum class Encoding { Pcm, Float, ImaAdpcm, Mp3 };

struct TargetFormat {
    std::uint32_t sampleRate = 0;  // 0: the input's
    std::uint16_t channels = 0;    // 0: the input's
    std::uint16_t bits = 16;       // PCM 8, 16, 24 or 32; float 32; IMA ADPCM 4; MP3 0
    Encoding encoding = Encoding::Pcm;
    std::uint16_t blockAlign = 0;  // IMA ADPCM's block size; 0: 256 bytes per channel per 11025 Hz, as common files have
    std::uint16_t bitRate = 0;     // MP3's kbit/s
    Mp3Mode mode = Mp3Mode::JointStereo;  // MP3's, for two channels
};

// The format of a sound that a replacement should have, from its facts; or
// nothing, with the reason in whyNot ("writing MPEG layer 2 is not supported").
// A variable-rate MP3 gives its average bit rate, as a constant one.
std::optional<TargetFormat> targetLike(const sound::SoundFacts& original, std::string& whyNot);

// "RATE:CHANNELS:BITS" ("22050:1:16"; BITS also "float", "ima-adpcm" or
// "mp3-KBPS"), or nothing with the reason in whyNot.
std::optional<TargetFormat> parseTargetFormat(const std::string& text, std::string& whyNot);

// Why a sound cannot be written as target, or "": an MP3 has a rate and bit
// rate MPEG allows together and one or two channels; PCM samples have 8, 16,
// 24 or 32 bits. inputRate and inputChannels stand for what target keeps of
// the input (its 0s). Checked before any work.
std::string targetProblem(const TargetFormat& target, std::uint32_t inputRate, std::uint16_t inputChannels);

// The format a sound written as target has (its 0s kept as 0).
sound::SoundFormat asSoundFormat(const TargetFormat& target);
// Its brief words: "22050 Hz 16 bit mono", "44100 Hz float stereo", "22050 Hz
// IMA ADPCM mono", "MP3 128 kbit/s 44100 Hz joint stereo".
std::string describeTarget(const TargetFormat& target);

// A sound decoded and brought to the target's rate and channels, in float,
// before any gain and before its samples are written.
struct PreparedSound {
    std::vector<float> samples;  // interleaved, full scale at ±1
    TargetFormat format;         // with the input's rate and channels filled in
    bool exact = false;          // 16-bit samples (or coarser) as they were: no dither needed at 16 bits
    std::uint64_t damaged = 0;   // input samples that were no numbers, infinite or beyond ±1000: made silent
};

// Decodes input to its end and mixes and resamples it to target. A damaged
// float file's samples that are no finite numbers of sound (NaN, infinity,
// beyond ±1000 full scale) are made silent and counted: they would reach
// the resampler and the encoders as NaN. Throws
// sound::DecodeError, FileError, ResampleError, ChannelError.
PreparedSound prepareSound(sound::SoundDecoder& input, const TargetFormat& target);

// The loudness of a prepared sound before any gain, for matching it to
// original's. Its true peak is worked out only where the gain that match
// could raise it to the ceiling; elsewhere it is a bound above it (the
// sample peak and truePeakMargin), which the ceiling then never reaches.
Loudness measurePrepared(const PreparedSound& sound, const Loudness& original);
// The loudness of a whole sound, read to its end (without truePeak, its
// true peak is the sample peak). Throws what the decoder throws.
Loudness measureLoudness(sound::SoundDecoder& decoder, bool truePeak = true);

// "loudness -9.0 LUFS, the original's -23.0 LUFS: gain -14.0 dB", and how
// much the true peak's ceiling held back when it did.
std::string describeMatch(const Loudness& edit, const Loudness& original, const LoudnessMatch& match);
// "capped: still +5.7 LU" where the bound on the gain left the edit that much
// louder (or quieter) than its original; "" when it did not. A warning.
std::string boundWarning(const LoudnessMatch& match);

struct ConvertedSound {
    std::vector<std::uint8_t> file;  // the whole WAVE file, or the MP3 stream
    TargetFormat format;             // with the input's rate and channels filled in
    std::uint64_t frames = 0;
    std::uint64_t clipped = 0;       // samples held at full scale
    std::uint64_t damaged = 0;       // the input's samples made silent (PreparedSound::damaged)
};

// The WAVE file (or MP3 stream) of a prepared sound, gainDb louder (or
// quieter). Throws Mp3Error.
ConvertedSound encodeSound(const PreparedSound& sound, double gainDb = 0);

// The WAVE file (or MP3 stream) of a prepared sound measured as edit, at
// match's gain. MP3 takes some level off (most from pure tones at low bit
// rates): its result is measured and, where it missed by more than 0.05 dB,
// encoded once more with the difference made up, within matchLoudness's
// ceiling and bounds; match then holds the gain applied.
ConvertedSound encodeMatched(const PreparedSound& sound, const Loudness& edit, LoudnessMatch& match);

// Both steps at once.
ConvertedSound convertSound(sound::SoundDecoder& input, const TargetFormat& target, double gainDb = 0);

// A sound made like its original: brought to target and, given the
// original's decoder, as loud as it (only the original's loudness is
// measured, not its true peak).
struct Conversion {
    ConvertedSound sound;
    std::string loudness;  // describeMatch's words, when matched
    std::string warning;   // boundWarning's, when the match fell short
};
// The one conversion path of convert and pack-folder. With unlessAsLoud, a
// sound within 0.05 dB of its original's loudness is not encoded: nullopt
// (for a sound already in its original's format). fade is applied to the
// sound at the target's rate before it is measured and encoded. Throws what
// prepareSound and encodeSound throw.
std::optional<Conversion> convertMatching(sound::SoundDecoder& input, const TargetFormat& target,
                                          sound::SoundDecoder* loudnessOriginal, bool unlessAsLoud = false,
                                          const EdgeFade& fade = {});
// The same where the original's loudness is measured already (as
// measureLoudness(original, false) measures it; null: no match).
std::optional<Conversion> convertMatchingMeasured(sound::SoundDecoder& input, const TargetFormat& target, const Loudness* original,
                                                  bool unlessAsLoud = false, const EdgeFade& fade = {});

}  // namespace tamblet::audio
