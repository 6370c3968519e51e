// Saves screenshots of the window for the documentation: each tab, during
// and after a real extraction of a small tree, and after packing it again. Not a test and not part of the
// product; run by scripts/screenshots.
//   usage: tamblet_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "formats/smf.h"
#include "platform/posix_file_system.h"
#include "ui/qt/Main.h"

using namespace tamblet;

namespace {

void writeContainer(const std::filesystem::path& path, const std::string& payload) {
    std::filesystem::create_directories(path.parent_path());
    const std::vector<std::uint8_t> bytes = smf::wrap(std::vector<std::uint8_t>(payload.begin(), payload.end()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An 8-bit mono WAVE file at 8000 Hz with n samples.
std::string waveFile(std::uint32_t n) {
    std::string text("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x40\x1F\0\0\x01\0\x08\0data", 40);
    for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>(n >> shift);
    return text + std::string(n, '\x80');
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) return 2;
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);

    const std::filesystem::path tree = std::filesystem::temp_directory_path() / "tamblet-screenshots";
    std::filesystem::remove_all(tree);
    const char* folders[] = {"speech/allies", "speech/axis", "weapons/rifle", "vehicles/tank", "ambience/night"};
    int index = 0;
    for (const char* folder : folders)
        for (int i = 0; i < 40; ++i)
            writeContainer(tree / "sound" / folder / ("clip_" + std::to_string(index++) + ".smf"),
                           i % 4 == 3 ? std::string("\xFF\xFB\x90\x40", 4) + std::string(2000, '\0') : waveFile(2000));
    writeContainer(tree / "sound" / "broken.smf", "");  // shorter than the header: skipped
    std::filesystem::create_directories(tree / "out");
    std::filesystem::resize_file(tree / "sound" / "broken.smf", 5);

    PosixFileSystem fileSystem;
    NoRegistry registry;
    ui::TfrmMain window({fileSystem, registry, nullptr, (tree / "sound").string() + "/"});
    window.edtTargetFolder->setText(QString::fromStdString((tree / "out").string() + "/"));
    window.show();
    window.grab().save(output + "/window-idle.png");

    window.eventPump().setInterval(0);
    QTimer during;
    bool taken = false;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!taken && window.lblProgress->text() == QStringLiteral("File 120/201")) {
            window.grab().save(output + "/window-running.png");
            taken = true;
        }
    });
    during.start(0);
    window.btnStart->click();
    window.grab().save(output + "/window-finished.png");
    window.PageControl1->setCurrentIndex(1);
    window.grab().save(output + "/window-packaging.png");

    // The way back: the sounds just unpacked, packed again below another folder.
    std::filesystem::create_directories(tree / "mod");
    window.edtPackSourceFolder->setText(QString::fromStdString((tree / "out").string() + "/"));
    window.edtPackTargetFolder->setText(QString::fromStdString((tree / "mod").string() + "/"));
    window.PageControl1->setCurrentIndex(2);
    window.btnPackStart->click();
    window.grab().save(output + "/window-pack-folder.png");
    std::filesystem::remove_all(tree);
    return taken ? 0 : 1;
}
