/*
 * Plays 16-bit samples from a pull callback through waveOut. start opens the device, prepares the
 * buffers and launches a feeder thread, which refills each buffer the device has marked done. stop
 * resets the device, joins that thread and only then frees what it used, so it must not be called
 * from the callback. deviceMutex_ and stopping_ together keep the feeder from queuing anything
 * after the reset.
 */
#include "ui/win32/waveout_audio_out.h"

#include <mmsystem.h>

#include <algorithm>
#include <string>

namespace tamblet::ui::win32 {

bool WaveOutAudioOut::start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) {
    stop();
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = 16;
    // Bytes per frame, two for each channel: stereo at 44100 Hz gives 4, and so 176400 bytes a
    // second.
    format.nBlockAlign = static_cast<WORD>(2 * channels);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    // Resets itself after each wait, so several buffers coming back may show as one signal; feed
    // looks at all of them on every pass.
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const MMRESULT opened = waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done_), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        device_ = nullptr;
        CloseHandle(done_);
        done_ = nullptr;
        whyNot = waveOutGetNumDevs() == 0 ? "no sound output device was found"
                                          : "the sound device cannot play " + std::to_string(sampleRate) + " Hz with " +
                                                std::to_string(channels) + " channels (waveOut error " + std::to_string(opened) + ")";
        return false;
    }
    pull_ = std::move(pull);
    channels_ = channels;
    stopping_ = false;
    finished_ = false;
    // Eight buffers of 50 ms: 400 ms queued to ride out a busy moment; Stop resets the device at once.
    // (Or the queue asked for, in eight parts.)
    const std::size_t frames = queueMilliseconds_ == 0 ? std::max<std::size_t>(256, sampleRate / 20)
                                                       : std::max<std::size_t>(32, std::size_t{sampleRate} * queueMilliseconds_ / 1000 / kBuffers);
    // At 44100 Hz the default is 2205 frames a buffer; a queue of 200 ms gives 44100 * 200 / 1000
    // / 8 = 1102.
    for (int i = 0; i < kBuffers; ++i) {
        samples_[i].assign(frames * channels, 0);
        headers_[i] = WAVEHDR{};
        headers_[i].lpData = reinterpret_cast<LPSTR>(samples_[i].data());
        headers_[i].dwBufferLength = static_cast<DWORD>(samples_[i].size() * sizeof(std::int16_t));
        waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
        headers_[i].dwFlags |= WHDR_DONE;  // free to be filled
    }
    feeder_ = std::thread([this] { feed(); });
    return true;
}

bool WaveOutAudioOut::fill(WAVEHDR& header) {
    std::int16_t* data = reinterpret_cast<std::int16_t*>(header.lpData);
    const std::size_t capacity = header.dwBufferLength / sizeof(std::int16_t);
    // Pulled before the lock is taken, so a slow decoder does not hold up the reset in stop(). The
    // result counts frames, not samples: 100 stereo frames make 400 bytes.
    const std::size_t frames = pull_(std::span(data, capacity));
    if (frames == 0) return false;
    header.dwBufferLength = static_cast<DWORD>(frames * channels_ * sizeof(std::int16_t));
    header.dwFlags &= ~WHDR_DONE;
    const std::lock_guard lock(deviceMutex_);
    if (stopping_) return false;  // stop() has reset the device: nothing more goes in
    return waveOutWrite(device_, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

void WaveOutAudioOut::feed() {
    bool ended = false;
    // The device starts once every buffer is queued: started with the first
    // alone, it runs dry before the second arrives and the start stutters.
    {
        const std::lock_guard lock(deviceMutex_);
        waveOutPause(device_);
    }
    bool paused = true;
    while (!stopping_) {
        int queued = 0;
        for (int i = 0; i < kBuffers; ++i) {
            WAVEHDR& header = headers_[i];
            if ((header.dwFlags & WHDR_DONE) == 0) {
                ++queued;
                continue;
            }
            if (ended || stopping_) continue;
            // Back to full size, since fill cuts the length to what the decoder delivered.
            header.dwBufferLength = static_cast<DWORD>(samples_[i].size() * sizeof(std::int16_t));
            if (fill(header))
                ++queued;
            else
                ended = true;
        }
        // Comes after the first pass over the buffers, so a sound too short to fill them all
        // starts too.
        if (paused) {
            paused = false;
            const std::lock_guard lock(deviceMutex_);
            if (!stopping_) waveOutRestart(device_);
        }
        if (ended && queued == 0) {
            finished_ = true;
            return;
        }
        WaitForSingleObject(done_, 50);
    }
}

void WaveOutAudioOut::stop() {
    if (device_ == nullptr) return;
    stopping_ = true;
    {
        const std::lock_guard lock(deviceMutex_);
        waveOutReset(device_);  // every queued buffer comes back at once
    }
    // Wakes the feeder at once instead of after its 50 ms wait.
    SetEvent(done_);
    if (feeder_.joinable()) feeder_.join();
    // The reset has returned the buffers and the thread has ended, so nothing uses the headers any
    // more.
    for (WAVEHDR& header : headers_) waveOutUnprepareHeader(device_, &header, sizeof(WAVEHDR));
    waveOutClose(device_);
    device_ = nullptr;
    CloseHandle(done_);
    done_ = nullptr;
    pull_ = nullptr;
    finished_ = true;
}

std::uint64_t WaveOutAudioOut::framesPlayed() const {
    if (device_ == nullptr) return 0;
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    const std::lock_guard lock(deviceMutex_);
    // A driver may answer in another unit and say so by changing wType; that counts as no
    // position.
    if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_SAMPLES) return 0;
    return time.u.sample;
}

}  // namespace tamblet::ui::win32
