#pragma once
// The device the Linux window plays through: the sound server's own stream
// where a server answers (its latency is the one asked for, so an A/B switch
// is heard at once), else Qt's audio sink (ALSA alone, say).
#include <memory>

#include "platform/audio_out.h"

namespace tamblet::ui {

std::unique_ptr<AudioOut> openSoundDevice();

}  // namespace tamblet::ui
