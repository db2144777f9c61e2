/*
 * Converts single voice frames between 16-bit samples and their encoded bytes, either as
 * big-endian raw samples or through Speex. selectCodec fills one process-wide state with the frame
 * sizes, the encoder and the bit buffers, and the other functions read it. Decoders belong to the
 * callers, because each talker's stream needs its own history. They have to be freed before
 * endCodec or another selectCodec, since freeDecoder acts only while a Speex codec is selected.
 */
#include "online/voice/voice_codec.h"

#include <speex/speex.h>

#include <cmath>
#include <cstring>

namespace mv2::online::voice {

namespace {

// Indexed by codec number; the entry for raw samples is not used.
constexpr int speexQuality[CodecCount] = {0, 10, 7, 4, 2, 1};
// Sizes the stack buffers of encoding and decoding, so selectCodec refuses any longer frame.
constexpr int maxFrameSamples = 640;

struct CodecState {
    CodecInfo info{};
    bool active = false;
    bool speex = false;
    void* encoder = nullptr;
    SpeexBits encodeBits{};
    SpeexBits decodeBits{};
};

CodecState state;

const SpeexMode* modeFor(int rate) { return rate == 16000 ? &speex_wb_mode : &speex_nb_mode; }

// Clamps before the cast, because converting an out-of-range float to int16_t is undefined.
int16_t toSample(float v) {
    const float rounded = std::nearbyint(v);
    return static_cast<int16_t>(rounded > 32767.0f ? 32767 : rounded < -32768.0f ? -32768 : rounded);
}

void decode(void* decoder, const uint8_t* in, int16_t* samples, bool add) {
    const CodecInfo& c = state.info;
    if (!state.speex) {
        for (int i = 0; i < c.samplesPerFrame; ++i) {
            const auto s = static_cast<int16_t>((in[2 * i] << 8) | in[2 * i + 1]);
            samples[i] = add ? addClipped(samples[i], s) : s;
        }
        return;
    }
    float decoded[maxFrameSamples];
    // Without a decoder the frame counts as silence: storing writes zeros, while adding leaves the
    // mix as it was.
    if (!decoder) {
        if (!add) std::memset(samples, 0, sizeof(int16_t) * static_cast<size_t>(c.samplesPerFrame));
        return;
    }
    // Replaces whatever the shared bit buffer held, so talkers can take turns with it; what must
    // persist between frames lives in each decoder.
    speex_bits_read_from(&state.decodeBits, reinterpret_cast<const char*>(in), c.encodedFrameBytes);
    speex_decode(decoder, &state.decodeBits, decoded);
    for (int i = 0; i < c.samplesPerFrame; ++i) {
        const int16_t s = toSample(decoded[i]);
        samples[i] = add ? addClipped(samples[i], s) : s;
    }
}

}  // namespace

bool selectCodec(int codec, int sampleRate) {
    // Ending the old codec comes first, so any failure below leaves no codec active and all sizes
    // zero.
    endCodec();
    if (codec < 0 || codec >= CodecCount) return false;
    CodecInfo info{codec, sampleRate, 0, 0, 0};
    if (codec == CodecRaw) {
        // 20 ms frames: 160 samples at 8000 Hz, 320 at 16000 Hz.
        info.samplesPerFrame = sampleRate / 50;
        if (info.samplesPerFrame <= 0 || info.samplesPerFrame > maxFrameSamples) return false;
        info.frameBytes = info.samplesPerFrame * 2;
        info.encodedFrameBytes = info.frameBytes;
        state.info = info;
        state.active = true;
        state.speex = false;
        return true;
    }
    if (sampleRate != 8000 && sampleRate != 16000) return false;
    void* encoder = speex_encoder_init(modeFor(sampleRate));
    if (!encoder) return false;
    int rate = sampleRate, frameSize = 0, quality = speexQuality[codec], bitRate = 0;
    speex_encoder_ctl(encoder, SPEEX_SET_SAMPLING_RATE, &rate);
    // The frame size depends on the mode and the bit rate on the quality, so both are asked of the
    // encoder after it is set up.
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder, SPEEX_GET_BITRATE, &bitRate);
    if (frameSize <= 0 || frameSize > maxFrameSamples || bitRate <= 0) {
        speex_encoder_destroy(encoder);
        return false;
    }
    info.samplesPerFrame = frameSize;
    info.frameBytes = frameSize * 2;
    // Bits of one frame at the codec's bit rate, in whole bytes.
    const double framesPerSecond = static_cast<double>(sampleRate) / frameSize;
    // For example, 8000 Hz with 160 samples is 50 frames a second; at 15000 bits a second that is
    // 300 bits, or 37.5 bytes, rounded up to 38.
    info.encodedFrameBytes = static_cast<int>(std::ceil(bitRate / framesPerSecond / 8.0));
    state.info = info;
    state.encoder = encoder;
    speex_bits_init(&state.encodeBits);
    speex_bits_init(&state.decodeBits);
    state.speex = true;
    state.active = true;
    return true;
}

void endCodec() {
    if (state.speex) {
        speex_encoder_destroy(state.encoder);
        speex_bits_destroy(&state.encodeBits);
        speex_bits_destroy(&state.decodeBits);
    }
    // Clearing everything makes a second call harmless and sets the sizes to zero, which callers
    // test before dividing by them.
    state = CodecState{};
}

const CodecInfo& codec() { return state.info; }
bool codecActive() { return state.active; }

void* newDecoder() {
    if (!state.speex) return nullptr;
    void* decoder = speex_decoder_init(modeFor(state.info.sampleRate));
    if (!decoder) return nullptr;
    int enhance = 1, rate = state.info.sampleRate;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
    speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate);
    return decoder;
}

void freeDecoder(void* decoder) {
    if (decoder && state.speex) speex_decoder_destroy(decoder);
}

void encodeFrame(const int16_t* samples, uint8_t* out) {
    const CodecInfo& c = state.info;
    if (!state.speex) {
        for (int i = 0; i < c.samplesPerFrame; ++i) {
            // High byte first: the sample 0x1234 is sent as 0x12, 0x34.
            out[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(samples[i]);
        }
        return;
    }
    float input[maxFrameSamples];
    // Speex takes floats on the 16-bit scale, so the samples are not normalised to 1.0.
    for (int i = 0; i < c.samplesPerFrame; ++i) input[i] = samples[i];
    speex_bits_reset(&state.encodeBits);
    speex_encode(state.encoder, input, &state.encodeBits);
    // The encoder may fill fewer bytes than the fixed frame size; zeroing first keeps the tail
    // defined.
    std::memset(out, 0, static_cast<size_t>(c.encodedFrameBytes));
    speex_bits_write(&state.encodeBits, reinterpret_cast<char*>(out), c.encodedFrameBytes);
}

void decodeFrameAdd(void* decoder, const uint8_t* in, int16_t* samples) { decode(decoder, in, samples, true); }
void decodeFrameSet(void* decoder, const uint8_t* in, int16_t* samples) { decode(decoder, in, samples, false); }

void resetEncoder() {
    if (state.speex) speex_encoder_ctl(state.encoder, SPEEX_RESET_STATE, nullptr);
}

}  // namespace mv2::online::voice
