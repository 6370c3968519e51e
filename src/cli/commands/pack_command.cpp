// tamblet-cli pack WAV [BSC]: one sound into a container and a descriptor,
// side by side (the container goes beside the descriptor).
#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/batch/sound_packing.h"
#include "jobs/one_sound/packaging_job.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet::cli {
namespace {

// Packs one sound in two passes over the file: it is first opened and examined, then closed and
// packed by path. The examination can be skipped with --force, the opening cannot.
class PackCommand final : public Command {
public:
    CommandSummary summary() const override { return {"pack", "WAV [BSC]", "one sound -> a .smf container and its .bsc descriptor"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "pack", "Pack WAV into a .smf container and its .bsc descriptor; the container goes beside the descriptor");
        command.option("WAV", wav_, "The sound file to pack").required().typeName("");
        command.option("BSC", descriptor_, "Descriptor to write (default: WAV's name with .bsc, in WAV's folder)").typeName("");
        command.flag("--force", force_, "Pack WAV even when it is no WAVE or MPEG audio file");
        return command.parser();
    }

    int run() override {
        const PathStyle style = nativePathStyle();
        // Has to precede packSound, which needs a descriptor path: "a/b.wav" alone gives
        // "a/b.bsc".
        if (descriptor_.empty()) descriptor_ = changeExtension(wav_, ".bsc", style);
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        std::unique_ptr<InputFile> input;
        try {
            // Opened even with --force, so that a file that cannot be opened is reported as
            // kNothingStarted, before packing begins.
            input = fileSystem->openForReading(wav_);
        } catch (const std::exception& failure) {
            complain(describeFailure(failure));
            return kNothingStarted;
        }
        if (!force_) {
            // pack-folder's rule: only a sound makes a container the game can play.
            try {
                // The result is not used; what counts is whether it throws.
                recognizeSound(*input);
            } catch (const FileError& failure) {
                complain(describeFailure(failure));
                return kSomeFailed;
            } catch (const std::exception& notASound) {
                complain(wav_ + ": " + notASound.what() + " (--force packs it all the same)");
                return kSomeFailed;
            }
        }
        // Closes the file before packSound, which is given the path and not this open file.
        input.reset();
        try {
            const PackedFiles files = packSound(*fileSystem, wav_, descriptor_);
            // Two lines on stdout, the container first and the descriptor second; scripts may rely
            // on that order.
            std::printf("%s\n%s\n", printable(files.containerPath).c_str(), printable(files.descriptorPath).c_str());
            return kSuccess;
        } catch (const std::exception& failure) {
            complain(describeFailure(failure));
            return kSomeFailed;
        }
    }

private:
    std::string wav_, descriptor_;
    bool force_ = false;
};

}  // namespace

std::unique_ptr<Command> makePackCommand() { return std::make_unique<PackCommand>(); }

}  // namespace tamblet::cli
