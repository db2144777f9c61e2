#include "platform/window/message_box.h"
#include "platform/window/window_system.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace mv2::window {
namespace {

// One audio device for the process's beeps, opened on the first beep.
SDL_AudioDeviceID beepDevice() {
    static SDL_AudioDeviceID device = 0;
    static std::once_flag opened;
    std::call_once(opened, [] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{};
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device) SDL_PauseAudioDevice(device, 0);
    });
    return device;
}

}  // namespace

// A short tone (higher for errors and warnings) queued on the audio device; it
// does not wait for the sound to end. Without a display or a sound device the
// beep is a log line.
bool messageBeep(UINT type) {
    WindowSystem* system = WindowSystem::current();
    const bool display = system && system->hasDisplay();
    const SDL_AudioDeviceID device = display ? beepDevice() : 0;
    if (!device) {
        if (system) system->log("beep");
        return true;
    }
    const double frequency = (type == MB_ICONERROR || type == MB_ICONWARNING) ? 988.0 : 740.0;
    std::vector<int16_t> samples(22050 / 8);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double fade = 1.0 - static_cast<double>(i) / samples.size();
        samples[i] = static_cast<int16_t>(8000 * fade * std::sin(2 * M_PI * frequency * i / 22050.0));
    }
    return SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t))) == 0;
}

}  // namespace mv2::window
