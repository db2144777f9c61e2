// The cost of one 20 ms voice frame through our codec (wide band, quality 4, the
// program's codec 3) against the bare Speex calls it wraps, encoding and decoding
// apart. A frame must cost far below its own 20 ms; the ratio shows what our
// conversion, bit packing and clipping add to the library's work.
#include "bench/side_by_side.h"
#include "online/voice/voice_codec.h"

#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <vector>

namespace {

using namespace mv2::online;

constexpr int kRate = 16000;
constexpr int kFrame = 320;

std::vector<int16_t> Speech() {
    // A voice-like mix: a fundamental with harmonics and a slow swell.
    std::vector<int16_t> s(kFrame * 50);
    for (size_t n = 0; n < s.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double v = 0.4 * std::sin(2 * M_PI * 180 * t) + 0.2 * std::sin(2 * M_PI * 360 * t) +
                         0.1 * std::sin(2 * M_PI * 1250 * t);
        s[n] = static_cast<int16_t>(32767 * v * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
    }
    return s;
}

// The library as a program would call it without our layer.
struct BareSpeex {
    void* encoder = speex_encoder_init(&speex_wb_mode);
    void* decoder = speex_decoder_init(&speex_wb_mode);
    SpeexBits bits{};
    BareSpeex() {
        int quality = 4, enhance = 1, rate = kRate;
        speex_encoder_ctl(encoder, SPEEX_SET_SAMPLING_RATE, &rate);
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
        speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
        speex_bits_init(&bits);
    }
    ~BareSpeex() {
        speex_bits_destroy(&bits);
        speex_encoder_destroy(encoder);
        speex_decoder_destroy(decoder);
    }
};

void BM_EncodeFrame(benchmark::State& state) {
    voice::selectCodec(voice::CodecSpeex4, kRate);
    const int bytes = voice::codec().encodedFrameBytes;
    const std::vector<int16_t> speech = Speech();
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    BareSpeex bare;
    std::vector<float> input(kFrame);
    char packed[256];
    size_t ours = 0, reference = 0;
    mv2::bench::runSideBySide(
        state, 50,
        [&] {
            voice::encodeFrame(speech.data() + (ours++ % 50) * kFrame, out.data());
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            const int16_t* frame = speech.data() + (reference++ % 50) * kFrame;
            for (int i = 0; i < kFrame; ++i) input[i] = frame[i];
            speex_bits_reset(&bare.bits);
            speex_encode(bare.encoder, input.data(), &bare.bits);
            benchmark::DoNotOptimize(speex_bits_write(&bare.bits, packed, bytes));
        });
    voice::endCodec();
}

void BM_DecodeFrame(benchmark::State& state) {
    voice::selectCodec(voice::CodecSpeex4, kRate);
    const int bytes = voice::codec().encodedFrameBytes;
    const std::vector<int16_t> speech = Speech();
    std::vector<uint8_t> encoded(static_cast<size_t>(bytes) * 50);
    for (int f = 0; f < 50; ++f) voice::encodeFrame(speech.data() + f * kFrame, encoded.data() + f * bytes);
    void* decoder = voice::newDecoder();
    std::vector<int16_t> mix(kFrame);
    BareSpeex bare;
    std::vector<float> output(kFrame);
    size_t ours = 0, reference = 0;
    mv2::bench::runSideBySide(
        state, 50,
        [&] {
            std::fill(mix.begin(), mix.end(), 0);
            voice::decodeFrameAdd(decoder, encoded.data() + (ours++ % 50) * bytes, mix.data());
            benchmark::DoNotOptimize(mix.data());
        },
        [&] {
            speex_bits_read_from(&bare.bits, reinterpret_cast<char*>(encoded.data() + (reference++ % 50) * bytes),
                                 bytes);
            speex_decode(bare.decoder, &bare.bits, output.data());
            benchmark::DoNotOptimize(output.data());
        });
    voice::freeDecoder(decoder);
    voice::endCodec();
}

BENCHMARK(BM_EncodeFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
