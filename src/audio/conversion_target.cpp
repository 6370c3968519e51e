/*
 * Settles a conversion's target in layers: the format of an original, the wishes over it, the
 * input's own format for a width still open, then one check by targetProblem. encodingClash is a
 * separate question for the caller to ask first, since chooseTarget applies encoding wishes in
 * turn and the last one wins.
 */
#include "audio/conversion_target.h"

#include "formats/sound_format.h"

namespace tamblet::audio {

std::string encodingClash(const FormatWishes& wishes) {
    // Each encoding asked for counts 1, so bits 16 with mp3 128 gives 2, a clash.
    if ((wishes.mp3 != 0) + (wishes.bits != 0) + wishes.floatSamples + wishes.imaAdpcm > 1)
        return "--bits, --float, --ima-adpcm and --mp3 each choose the encoding: give one";
    return "";
}

TargetChoice chooseTarget(const FormatWishes& wishes, const sound::SoundFacts& input, const sound::SoundFacts* like) {
    TargetFormat target;
    // 0 marks the width as still open; the input fills it below if nothing else does.
    target.bits = 0;
    if (like != nullptr) {
        std::string whyNot;
        const std::optional<TargetFormat> likeTarget = targetLike(*like, whyNot);
        if (!likeTarget) return {std::nullopt, "cannot make a sound like it: " + whyNot, false};
        target = *likeTarget;
    }
    if (wishes.rate != 0) target.sampleRate = wishes.rate;
    if (wishes.channels != 0) target.channels = wishes.channels;
    if (wishes.imaAdpcm) target.encoding = Encoding::ImaAdpcm, target.bits = 4, target.blockAlign = 0;
    if (wishes.floatSamples) target.encoding = Encoding::Float, target.bits = 32;
    if (wishes.bits != 0) target.encoding = Encoding::Pcm, target.bits = wishes.bits;
    if (wishes.mp3 != 0) {
        // An MP3 original keeps its own mode.
        if (target.encoding != Encoding::Mp3) target.mode = Mp3Mode::JointStereo;
        target.encoding = Encoding::Mp3, target.bits = 0, target.bitRate = wishes.mp3;
    }
    const sound::SoundFormat inputFormat = sound::formatOf(input);
    if (target.bits == 0 && target.encoding != Encoding::Mp3) {
        const bool wave = inputFormat.kind == sound::Kind::Wave;
        // Tag 1 is PCM: 24-bit PCM stays 24-bit, but a 4-bit ADPCM WAVE becomes 16-bit.
        target.bits = wave && inputFormat.formatTag == 1 ? inputFormat.bits : 16;
        if (wave && inputFormat.formatTag == 3) target.encoding = Encoding::Float, target.bits = 32;
    }
    if (std::string why = targetProblem(target, inputFormat.sampleRate, inputFormat.channels); !why.empty())
        return {std::nullopt, std::move(why), true};
    return {target, "", false};
}

}  // namespace tamblet::audio
