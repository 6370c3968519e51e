/*
 * Tries PulseAudioOut first and hands out a QtAudioOut when that one reports no connection.
 */
#include "ui/qt/sound_device.h"

#include "ui/qt/pulse_audio_out.h"
#include "ui/qt/qt_audio_out.h"

namespace tamblet::ui {

std::unique_ptr<AudioOut> openSoundDevice() {
    auto server = std::make_unique<PulseAudioOut>();
    if (server->connected()) return server;
    return std::make_unique<QtAudioOut>();
}

}  // namespace tamblet::ui
