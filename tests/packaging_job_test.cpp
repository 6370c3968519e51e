// Facts about the packaging job and the error report of the window's handlers.
#include <gtest/gtest.h>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "ui/error_report.h"
#include "jobs/one_sound/packaging_job.h"
#include "platform/native.h"
#include "support/wave_fixture.h"
#include "support/memory_file_system.h"
#include "support/recording_view.h"

namespace tamblet {
namespace {

using testing::MemoryFileSystem;
using testing::ScriptedDialogs;
using Bytes = std::vector<std::uint8_t>;
using Box = std::pair<std::string, std::string>;

// Twelve bytes: the RIFF tag, four bytes in the place of the size, and the WAVE tag, with no chunk
// after them. The tests show that it is packed as it stands and without a question.
const Bytes kSound = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'};

// The memory lives as long as the fixture, so a second click on the same one knows the paths of
// the first. A new fixture starts without any.
struct Packaging {
    MemoryFileSystem fs;
    ScriptedDialogs dialogs;
    PackagingMemory memory;

    // The output folder has to exist beforehand, since the job does not create one: a descriptor
    // in D:\gone fails.
    Packaging() { fs.addFile("C:\\snd\\door.wav", kSound); fs.addFolder("D:\\mod"); }
    // The button's handler: the job with failures going to the error box.
    void click(std::optional<std::string> wav, std::optional<std::string> descriptor) {
        // An answer without a value is a cancelled dialog. Both answers are queued before the job
        // runs, even where it never gets to the save dialog.
        dialogs.openAnswers.push_back(std::move(wav));
        dialogs.saveAnswers.push_back(std::move(descriptor));
        // Exceptions of the job end here as an error box, so tests look for failures in
        // dialogs.boxes.
        runReportingErrors(dialogs, [this] { runPackagingJob(dialogs, fs, memory); });
    }
};

// A silent WAVE file of 32-bit float samples.
Bytes floatWave(std::uint32_t frames, std::uint32_t rate, std::uint16_t channels) {
    // Each sample takes 4 bytes, and zero bytes are the float 0.0. For 4800 frames in stereo that
    // is 4800 * 2 * 4 = 38400 bytes. Widening frames first keeps the product from being computed
    // in 32 bits.
    return testing::waveFile({3, channels, rate, 32, false}, Bytes(std::size_t{frames} * channels * 4, 0));
}

// The name's bytes are the system's: UTF-8 here, the ANSI code page on Windows.
Bytes descriptorFor(const std::string& name) { return bsc::buildDescriptor(descriptorNameBytes(name)); }

TEST(PackagingJob, WritesTheContainerBesideTheDescriptor) {
    Packaging p;
    p.click("C:\\snd\\door.wav", "D:\\mod\\door.bsc");
    EXPECT_EQ(p.dialogs.opened, (std::vector<Box>{{"*.wav", ""}}));
    // The proposed name is the sound's own with its extension changed to .bsc.
    EXPECT_EQ(p.dialogs.saved, (std::vector<Box>{{"*.bsc", "door.bsc"}}));
    EXPECT_EQ(p.fs.fileBytes("D:\\mod\\door.smf"), smf::wrap(kSound));
    const Bytes descriptor = p.fs.fileBytes("D:\\mod\\door.bsc");
    // Stops the test before the fixed positions below are read. The name starts at byte 118 and
    // runs to the end, so "door" makes 122 bytes, and byte 114 holds its length.
    ASSERT_EQ(descriptor.size(), 122u);
    EXPECT_EQ(descriptor[114], 4);
    EXPECT_EQ(std::string(descriptor.begin() + 118, descriptor.end()), "door");
    EXPECT_EQ(p.dialogs.boxes, (std::vector<Box>{{"information Information", "Files saved."}}));
}

TEST(PackagingJob, ASoundTheGameIsUnlikelyToPlayIsNamedBeforeItIsPacked) {
    // 48 kHz float stereo: packed as it is only when the user says so.
    Packaging p;
    const Bytes floating = floatWave(4800, 48000, 2);
    p.fs.addFile("C:\\snd\\float.wav", floating);
    p.click("C:\\snd\\float.wav", "D:\\mod\\float.bsc");
    // The question is the only box after a No: neither a success message nor an error follows.
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].first, "question Warning");
    EXPECT_EQ(p.dialogs.boxes[0].second,
              "C:\\snd\\float.wav is IEEE float 32 bit, 48000 Hz, stereo: the game is unlikely to play floating-point samples and "
              "32-bit samples.\n\nPack it as it is?");
    // For a file that was never written, the file system gives no bytes.
    EXPECT_TRUE(p.fs.fileBytes("D:\\mod\\float.smf").empty()) << "nothing written on No";
    p.dialogs.yesAnswers = {true};
    p.dialogs.saveAnswers.clear();
    p.click("C:\\snd\\float.wav", "D:\\mod\\float.bsc");
    // The container holds the sound's bytes as they were: a Yes packs the floating-point samples
    // without converting them.
    EXPECT_EQ(p.fs.fileBytes("D:\\mod\\float.smf"), smf::wrap(floating));
    // A plain 16-bit sound is packed without a question.
    p.dialogs.boxes.clear();
    p.click("C:\\snd\\door.wav", "D:\\mod\\door.bsc");
    EXPECT_EQ(p.dialogs.boxes, (std::vector<Box>{{"information Information", "Files saved."}}));
}

TEST(PackagingJob, NameAndContainerComeFromTheDescriptorPath) {
    struct Case {
        std::string descriptor;
        std::string container;
        std::string name;
    };
    // Only a dot in the last part of the path begins an extension. For a.b.bsc the last dot counts
    // and the name is a.b, and for D:\mod.d\x the dot belongs to the folder, so .smf is added to
    // x. The descriptor itself is written to the path as given, even without an extension.
    const Case cases[] = {
        {"D:\\mod\\hit", "D:\\mod\\hit.smf", "hit"},
        {"D:\\mod\\a.b.bsc", "D:\\mod\\a.b.smf", "a.b"},
        {"D:\\mod\\seven77.bsc", "D:\\mod\\seven77.smf", "seven77"},
        {"D:\\mod\\big door \xC3\xA9.bsc", "D:\\mod\\big door \xC3\xA9.smf", "big door \xC3\xA9"},  // one the Windows code page holds too
        {"D:\\mod.d\\x", "D:\\mod.d\\x.smf", "x"},
    };
    for (const Case& c : cases) {
        Packaging p;
        p.fs.addFolder("D:\\mod.d");
        p.click("C:\\snd\\door.wav", c.descriptor);
        EXPECT_EQ(p.fs.fileBytes(c.container), smf::wrap(kSound)) << c.descriptor;
        EXPECT_EQ(p.fs.fileBytes(c.descriptor), descriptorFor(c.name)) << c.descriptor;
        // One box means the success message alone, with no question and no error.
        EXPECT_EQ(p.dialogs.boxes.size(), 1u) << c.descriptor;
    }
}

TEST(PackagingJob, CancellingEitherDialogWritesAndShowsNothing) {
    // The first round cancels the open dialog, the second the save dialog.
    for (int cancelled = 0; cancelled < 2; ++cancelled) {
        Packaging p;
        const auto before = p.fs.allFiles();
        if (cancelled == 0) p.click(std::nullopt, "D:\\mod\\door.bsc");
        else p.click("C:\\snd\\door.wav", std::nullopt);
        EXPECT_EQ(p.fs.allFiles(), before) << cancelled;
        EXPECT_TRUE(p.dialogs.boxes.empty()) << cancelled;
        // Once the open dialog is cancelled, the save dialog is not shown at all.
        EXPECT_EQ(p.dialogs.saved.size(), cancelled == 0 ? 0u : 1u);
    }
}

TEST(PackagingJob, FailuresReachTheErrorBoxAndLeaveNoPartialFile) {
    struct Case {
        const char* what;
        std::string wav, descriptor;
        std::function<void(MemoryFileSystem&)> arrange;
        std::string message;
        std::vector<std::string> files;  // all files afterwards
    };
    // The container is written before the descriptor, which is why a missing folder is reported
    // for door.smf, and why a descriptor that fails halfway leaves the finished container behind
    // but no part of itself. Paths are compared without regard to case: DOOR.bsc gives the
    // container DOOR.smf, which is the sound door.smf. The expected lists are in capitals because
    // that is how the file system lists its files.
    const Case cases[] = {
        {"missing sound", "C:\\snd\\none.wav", "D:\\mod\\door.bsc", nullptr,
         "Cannot open file C:\\snd\\none.wav.", {"C:\\SND\\DOOR.WAV"}},
        {"missing output folder", "C:\\snd\\door.wav", "D:\\gone\\door.bsc", nullptr,
         "Cannot create file D:\\gone\\door.smf.", {"C:\\SND\\DOOR.WAV"}},
        {"descriptor fails after the container", "C:\\snd\\door.wav", "D:\\mod\\door.bsc",
         [](MemoryFileSystem& fs) { fs.failWriteHalfWay("D:\\mod\\door.bsc"); },
         "Cannot write file D:\\mod\\door.bsc.", {"C:\\SND\\DOOR.WAV", "D:\\MOD\\DOOR.SMF"}},
        {"descriptor onto the sound", "C:\\snd\\door.wav", "C:\\snd\\door.wav", nullptr,
         "Cannot pack file C:\\snd\\door.wav onto itself.", {"C:\\SND\\DOOR.WAV"}},
        {"container onto the sound", "C:\\snd\\door.smf", "C:\\snd\\DOOR.bsc",
         [](MemoryFileSystem& fs) { fs.addFile("C:\\snd\\door.smf", kSound); },
         "Cannot pack file C:\\snd\\door.smf onto itself.", {"C:\\SND\\DOOR.SMF", "C:\\SND\\DOOR.WAV"}},
        {"descriptor onto its container", "C:\\snd\\door.wav", "D:\\mod\\x.smf", nullptr,
         "Cannot write descriptor D:\\mod\\x.smf onto its own container.", {"C:\\SND\\DOOR.WAV"}},
        {"descriptor onto its container, in another case", "C:\\snd\\door.wav", "D:\\mod\\x.SmF", nullptr,
         "Cannot write descriptor D:\\mod\\x.SmF onto its own container.", {"C:\\SND\\DOOR.WAV"}},
    };
    for (const Case& c : cases) {
        Packaging p;
        if (c.arrange) c.arrange(p.fs);
        p.click(c.wav, c.descriptor);
        EXPECT_EQ(p.dialogs.saved.size(), 1u) << c.what << ": the save dialog is always answered first";
        EXPECT_EQ(p.dialogs.boxes, (std::vector<Box>{{"error Tamblet", c.message}})) << c.what;
        EXPECT_EQ(p.fs.allFiles(), c.files) << c.what;
        // The fixture's sound must survive in each case, also where another file was the one to
        // pack.
        EXPECT_EQ(p.fs.fileBytes("C:\\snd\\door.wav"), kSound) << c.what;
    }
}

TEST(PackagingJob, ExistingFilesAreReplacedWithoutAQuestion) {
    Packaging p;
    p.fs.addFile("D:\\mod\\door.smf", "old");
    p.fs.addFile("D:\\mod\\door.bsc", "old");
    p.click("C:\\snd\\door.wav", "D:\\mod\\door.bsc");
    EXPECT_EQ(p.fs.fileBytes("D:\\mod\\door.smf"), smf::wrap(kSound));
    EXPECT_EQ(p.fs.fileBytes("D:\\mod\\door.bsc"), descriptorFor("door"));
}

TEST(PackagingJob, OpenDialogProposesThePathChosenLast) {
    Packaging p;
    // The sound was chosen before the save dialog was cancelled, and that is enough for its path
    // to be remembered.
    p.click("C:\\snd\\door.wav", std::nullopt);
    p.click("C:\\snd\\door.wav", "D:\\mod\\door.bsc");
    EXPECT_EQ(p.dialogs.opened[1].second, "C:\\snd\\door.wav");
}

TEST(PackagingJob, EachDialogOpensInTheFolderOfTheFileChosenLastInEither) {
    Packaging p;
    p.fs.addFile("C:\\other\\hit.wav", kSound);
    p.click("C:\\snd\\door.wav", "D:\\mod\\door.bsc");
    p.click("C:\\other\\hit.wav", std::nullopt);
    p.click(std::nullopt, std::nullopt);
    // The first open dialog has no folder to go by. The descriptor then chosen in D:\mod sets the
    // second one, and hit.wav, chosen there, sets the third, although the save dialog in between
    // was cancelled.
    EXPECT_EQ(p.dialogs.openedIn, (std::vector<std::string>{"", "D:\\mod\\", "C:\\other\\"}))
        << "before the first choice the platform's default";
    EXPECT_EQ(p.dialogs.savedIn, (std::vector<std::string>{"C:\\snd\\", "C:\\other\\"}));
    EXPECT_EQ(p.dialogs.saved[1].second, "hit.bsc");
}

TEST(ErrorReport, OutOfMemoryIsTheBuffersMessage) {
    ScriptedDialogs dialogs;
    // The result is false when the action threw, and the exception goes no further.
    EXPECT_FALSE(runReportingErrors(dialogs, [] { throw std::bad_alloc(); }));
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{"error Tamblet", "Out of memory while expanding memory stream."}}));
}

TEST(ErrorReport, PeriodIsAddedAfterCharactersThatSortAfterIt) {
    // The last byte is compared with the period, 0x2E. The slash, 0x2F, lies above it and gets a
    // period, while ")" at 0x29 and "!" at 0x21 lie below and get none. The accented letter ends
    // in 0xA9, which counts as above only when bytes are compared as unsigned. An empty message
    // stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Cannot open file C:\\a.wav", "Cannot open file C:\\a.wav."},
        {"Done.", "Done."},
        {"Odd (really)", "Odd (really)"},
        {"Stop!", "Stop!"},
        {"folder/", "folder/."},
        {"caf\xC3\xA9", "caf\xC3\xA9."},
        {"", ""},
    };
    for (const auto& [message, text] : cases) EXPECT_EQ(errorReportText(message), text) << message;
}

}  // namespace
}  // namespace tamblet
