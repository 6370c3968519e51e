// Plays a real sound through Qt Multimedia to a real (null) sound device and
// waits for its end: what the recording output of the other tests stands for.
// tests/ui/with_null_sink.sh starts a PulseAudio server with a null sink for it.
// With --latency it prints the time from Play to the first block the device
// took, as a benchmark figure, instead of testing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/memory_file_system.h"
#include "support/wave_fixture.h"
#include "ui/qt/qt_audio_out.h"
#include "ui/sound_player.h"

using namespace tamblet;

namespace {

// A 22050 Hz mono tone of frames samples as a WAVE file.
std::vector<std::uint8_t> tone(std::uint32_t frames) {
    return testing::pcmWave(frames, 22050, [](std::uint32_t i) { return static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 22050)); });
}

}  // namespace

class AudioDeviceTest : public QObject {
    Q_OBJECT
private slots:
    void playsASoundToItsEndOnARealDevice() {
        testing::MemoryFileSystem disk;
        disk.addFile("C:\\tone.wav", tone(22050 / 2));
        ui::QtAudioOut out;
        ui::SoundPlayer player(out);
        std::string whyNot;
        QVERIFY2(player.play(disk, "C:\\tone.wav", 0, whyNot), whyNot.c_str());
        QVERIFY(player.playing());
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 5000);
        QVERIFY2(player.position() > 0.45, qPrintable(QString::number(player.position())));

        // Stop is at once, and another sound plays after it.
        QVERIFY(player.play(disk, "C:\\tone.wav", 0, whyNot));
        QTest::qWait(50);
        player.stop();
        QVERIFY(!player.playing());
        QVERIFY(player.play(disk, "C:\\tone.wav", 0, whyNot));
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 5000);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--latency") == 0) {
        // From Play to the first block the device pulled, over 15 plays: the median.
        testing::MemoryFileSystem disk;
        disk.addFile("C:\\tone.wav", tone(22050));
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            ui::QtAudioOut out;
            QElapsedTimer clock;
            bool pulled = false;
            std::string whyNot;
            clock.start();
            out.start(22050, 1, [&](std::span<std::int16_t> block) -> std::size_t {
                if (!pulled) times.push_back(clock.nsecsElapsed() / 1e6), pulled = true;
                std::fill(block.begin(), block.end(), 0);
                return block.size();
            }, whyNot);
            while (!pulled && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            out.stop();
        }
        std::sort(times.begin(), times.end());
        std::printf("Play to first block taken by the device: median %.1f ms over %zu plays (goal <= 100 ms)\n",
                    times.empty() ? -1.0 : times[times.size() / 2], times.size());
        return 0;
    }
    AudioDeviceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "audio_device_test.moc"
