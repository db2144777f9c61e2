#pragma once

#include <cstdint>

namespace mv2::online::voice {

// The codec of voice frames: raw 16-bit samples in network order (codec 0), or
// Speex at one of five qualities (codecs 1..5; narrow band at 8000 Hz, wide band
// at 16000 Hz). One encoder for the process; one decoder per talker. Decoding and
// mixing clip at the 16-bit limits: a loud sum saturates, it never wraps round.

enum VoiceCodecId { CodecRaw = 0, CodecSpeex10 = 1, CodecSpeex7, CodecSpeex4, CodecSpeex2, CodecSpeex1, CodecCount };

struct CodecInfo {
    int codec;
    int sampleRate;
    int samplesPerFrame;
    int frameBytes;  // samples x 2
    int encodedFrameBytes;
};

// Ends the previous codec, then starts this one at the rate. False for an unknown
// codec, or Speex at a rate other than 8000 or 16000 Hz (nothing is active then).
bool selectCodec(int codec, int sampleRate);
void endCodec();
const CodecInfo& codec();
bool codecActive();

// A talker's decoder (null for raw samples, which need none).
void* newDecoder();
void freeDecoder(void* decoder);
// One frame of samples into encodedFrameBytes bytes.
void encodeFrame(const int16_t* samples, uint8_t* out);
// One encoded frame, added into (clipped) or stored over samplesPerFrame samples.
void decodeFrameAdd(void* decoder, const uint8_t* in, int16_t* samples);
void decodeFrameSet(void* decoder, const uint8_t* in, int16_t* samples);
// Forgets the encoder's history (a new talk spurt).
void resetEncoder();

// a + b held inside the 16-bit range.
inline int16_t addClipped(int16_t a, int32_t b) {
    const int32_t sum = int32_t(a) + b;
    return static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}

}  // namespace mv2::online::voice
