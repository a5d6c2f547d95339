// The voice plug-in vx_tem: speaks the temperature it is given in Russian
// ("минус семь градусов") through espeak-ng and returns when it has been
// said. The station loads it for one call and unloads it again, so every
// call sets espeak-ng up and takes it down.
//
// For tests, NEMBRA_VX_TEM_WAV names a file that receives the speech as a
// 16-bit mono WAV instead of the sound card.
//
// The host's standard error is its journal: the sound library's complaints
// are kept off it, and a machine without a sound device gets one line.

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spoken_temperature.h"

namespace {

constexpr int kOptions = espeakINITIALIZE_DONT_EXIT;  // never end the host process

struct Capture {
    std::vector<short> samples;
};

int collect(short* wav, int count, espeak_EVENT* events) {
    if (wav && count > 0 && events && events->user_data) {
        auto* capture = static_cast<Capture*>(events->user_data);
        capture->samples.insert(capture->samples.end(), wav, wav + count);
    }
    return 0;  // go on
}

void put16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, std::uint32_t v) {
    put16(f, static_cast<std::uint16_t>(v));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}

bool writeWav(const char* path, const std::vector<short>& samples, int sampleRate) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, static_cast<std::uint32_t>(sampleRate));
    put32(f, static_cast<std::uint32_t>(sampleRate * 2));
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (short s : samples) put16(f, static_cast<std::uint16_t>(s));
    return std::fclose(f) == 0;
}

void synthesize(const std::string& text, void* userData) {
    espeak_SetVoiceByName("ru");
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, userData);
    espeak_Synchronize();
}

void speakToFile(const std::string& text, const char* path) {
    const int sampleRate = espeak_Initialize(AUDIO_OUTPUT_RETRIEVAL, 0, nullptr, kOptions);
    if (sampleRate <= 0) return;
    Capture capture;
    espeak_SetSynthCallback(collect);
    synthesize(text, &capture);
    espeak_Terminate();
    writeWav(path, capture.samples, sampleRate);
}

// ALSA, which espeak-ng plays through, writes its errors to standard error
// unless given a handler of its own. It is reached through the copy already
// loaded for espeak-ng, so the plug-in needs no headers of it.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
public:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);

    QuietAlsa() : library_(dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        if (library_) setHandler_ = reinterpret_cast<int (*)(Handler)>(dlsym(library_, "snd_lib_error_set_handler"));
        if (setHandler_) setHandler_(ignoreAlsaError);
    }
    ~QuietAlsa() {
        if (setHandler_) setHandler_(nullptr);  // ALSA's own again: this plug-in is unloaded after the call
        if (library_) dlclose(library_);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

    // Whether the default playback device opens; without one espeak-ng would
    // print an error of its own and say nothing.
    bool playbackDevice() const {
        if (!library_) return true;  // espeak-ng plays through something else: let it try
        using Open = int (*)(void**, const char*, int, int);
        using Close = int (*)(void*);
        const auto open = reinterpret_cast<Open>(dlsym(library_, "snd_pcm_open"));
        const auto close = reinterpret_cast<Close>(dlsym(library_, "snd_pcm_close"));
        if (!open || !close) return true;
        constexpr int kPlayback = 0, kNonBlocking = 1;  // SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK
        void* pcm = nullptr;
        if (open(&pcm, "default", kPlayback, kNonBlocking) < 0) return false;
        close(pcm);
        return true;
    }

private:
    void* library_;
    int (*setHandler_)(Handler) = nullptr;
};

// The station loads the plug-in for each call; a plug-in that has told of a
// missing sound device stays loaded, so that it says it once a run.
void tellNoSoundDeviceOnce() {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    std::fputs("vx_tem: no sound device; the temperature is not spoken\n", stderr);
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&tellNoSoundDeviceOnce), &self) && self.dli_fname)
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NODELETE);
}

void speakAloud(const std::string& text) {
    const QuietAlsa quiet;
    if (!quiet.playbackDevice()) {
        tellNoSoundDeviceOnce();
        return;
    }
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, kOptions) <= 0) return;
    synthesize(text, nullptr);
    espeak_Terminate();
}

}  // namespace

// The entry point: value in whole degrees Celsius; mode is not used.
extern "C" __attribute__((visibility("default"))) void key(std::int32_t value, std::int32_t mode) {
    (void)mode;
    const std::string text = nembra::spokenTemperature(value);
    const char* wavPath = std::getenv("NEMBRA_VX_TEM_WAV");
    if (wavPath && *wavPath)
        speakToFile(text, wavPath);
    else
        speakAloud(text);
}
