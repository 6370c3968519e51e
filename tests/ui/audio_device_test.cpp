// Plays a real sound through Qt Multimedia to a real (null) sound device and
// waits for its end: what the recording output of the other tests stands for.
// tests/ui/with_null_sink.sh starts a PulseAudio server with a null sink for it.
// With --latency it prints the time from Play to the first block the device
// took, as a benchmark figure, instead of testing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/memory_file_system.h"
#include "support/recorded_plays.h"
#include "support/temp_folder.h"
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

    // What reached the device, recorded from the null sink's monitor while
    // two busy loops load both cores and the window's thread is busy now
    // and then: every play whole, without a gap, of the sound's length.
    void playsWithoutDropoutsUnderLoad() {
        testing::MemoryFileSystem disk;
        disk.addFile("C:\\tone.wav", tone(22050 * 3 / 10));  // 300 ms
        QProcess recorder;
        recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("null.monitor"), QStringLiteral("--raw"),
                                                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"),
                                                 QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        QVERIFY2(recorder.waitForStarted(), "parec");
        std::vector<QProcess*> loads;
        for (int i = 0; i < 2; ++i) {
            loads.push_back(new QProcess);
            // Bounded in time: a test killed half-way leaves no busy loop behind.
            loads.back()->start(QStringLiteral("timeout"), {QStringLiteral("60"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                            QStringLiteral("while :; do :; done")});
        }
        QTest::qWait(300);
        // The same sound played by the sound server's own player first: the
        // length a whole play has in this recording.
        testing::TempFolder tmp;
        const std::string reference = tmp.write("tone.wav", tone(22050 * 3 / 10));
        QCOMPARE(QProcess::execute(QStringLiteral("paplay"), {QString::fromStdString(reference)}), 0);
        QTest::qWait(150);
        ui::QtAudioOut out;
        ui::SoundPlayer player(out);
        const int kPlays = 20;
        for (int play = 0; play < kPlays; ++play) {
            std::string whyNot;
            QVERIFY2(player.play(disk, "C:\\tone.wav", 0, whyNot), whyNot.c_str());
            QElapsedTimer clock;
            clock.start();
            while (player.playing() && clock.elapsed() < 3000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (play % 2 == 1) QThread::msleep(120);  // the window's thread busy drawing a long list
            }
            QTest::qWait(150);
        }
        QTest::qWait(200);
        for (QProcess* load : loads) {
            load->terminate();  // timeout passes it on to its busy loop
            load->waitForFinished();
            delete load;
        }
        recorder.terminate();
        recorder.waitForFinished();
        const QByteArray raw = recorder.readAllStandardOutput();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(raw.size()) / 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        const testing::RecordedPlays plays = testing::findPlays(samples, 22050);
        QString lengths;
        for (const double ms : plays.lengthsMs) lengths += QString::number(ms) + " ";
        QString gaps;
        for (const double ms : plays.gapsMs) gaps += QString::number(ms) + " ";
        QVERIFY2(plays.gapsMs.empty(), qPrintable("gaps of " + gaps + "ms in plays of " + lengths + "ms"));
        QVERIFY2(plays.lengthsMs.size() == kPlays + 1, qPrintable("plays of " + lengths + "ms"));
        // The server's monitor shows the reference a little short (the end of
        // a stream is cut by up to 20 ms): each play lies between the
        // reference and the sound's own length, within 10 ms.
        for (const double ms : plays.lengthsMs)
            QVERIFY2(ms >= plays.lengthsMs.front() - 10 && ms <= 300 + 10, qPrintable("plays of " + lengths + "ms, the first the reference"));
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
