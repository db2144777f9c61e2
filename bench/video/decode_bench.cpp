// Decoding one 640 x 480 picture into RGBA rows, as the decode thread does, beside
// FFmpeg's bare demux-and-decode loop on the same file: the reference is what the
// codec itself costs, the ratio what our reading and conversion add.
#include "platform/video/av_handles.h"
#include "platform/video/clip_writer.h"
#include "platform/video/video_file.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {
using namespace mv2::video;
using Seconds = std::chrono::duration<double>;

// The generated clips, removed when the program ends.
struct Clips {
    std::vector<std::filesystem::path> paths;
    // Removing a path that was never written is no error, so a clip that failed to encode does no
    // harm here.
    ~Clips() {
        for (const auto& path : paths) std::filesystem::remove(path);
    }
};

// The benchmark library may enter a benchmark function several times while it settles the
// iteration count, so the clip is encoded at the first request and found by its existence
// afterwards. The process id in the name keeps two runs at the same time apart.
std::string clipPath(const std::string& codec, const std::string& extension) {
    static Clips clips;
    const auto path =
        std::filesystem::temp_directory_path() / ("mv2_bench_" + std::to_string(::getpid()) + "_" + codec + extension);
    if (!std::filesystem::exists(path)) {
        ClipRecipe recipe{640, 480, 25, codec, {{{200, 60, 40}, {40, 80, 200}, 100}}, true};
        std::string error;
        // A failure is only printed: the path is returned all the same, and decodeFrame skips the
        // benchmark when the file does not open.
        if (!writeClip(path.string(), recipe, &error)) std::fprintf(stderr, "%s\n", error.c_str());
        clips.paths.push_back(path);
    }
    return path.string();
}

// The bare loop: packets into the decoder, pictures out, nothing else; the same
// single decoder thread as the video layer uses.
double bareDecodeSeconds(const std::string& path, int64_t pictures) {
    AVFormatContext* raw = nullptr;
    // A result of 0 makes the caller report a ratio of 0 instead of dividing by it.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return 0;
    InputPtr input(raw);
    avformat_find_stream_info(raw, nullptr);
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    CodecPtr codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), raw->streams[index]->codecpar);
    // Must be set before avcodec_open2, which sets up the decoder's threads.
    codec->thread_count = 1;
    avcodec_open2(codec.get(), decoder, nullptr);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    const auto start = std::chrono::steady_clock::now();
    // Counts pictures, not packets: one packet may yield none or several, so the count can end
    // slightly above the number asked for.
    for (int64_t decoded = 0; decoded < pictures;) {
        if (av_read_frame(raw, packet.get()) < 0) {
            // At the end of the clip, go back to its start. The flush drops the decoder's state
            // from the old position, which must not mix with the packets that follow.
            av_seek_frame(raw, index, 0, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(codec.get());
            continue;
        }
        // Taking out every finished picture before the next packet keeps the decoder ready to
        // accept it.
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            while (avcodec_receive_frame(codec.get(), frame.get()) == 0) ++decoded;
        av_packet_unref(packet.get());
    }
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

void decodeFrame(benchmark::State& state, const std::string& codec, const std::string& extension) {
    const std::string path = clipPath(codec, extension);
    std::string error;
    auto file = VideoFile::open(path, &error);
    if (!file) {
        state.SkipWithError(error.c_str());
        return;
    }
    mv2::scene::Image image;
    int64_t ms = 0;
    // Opening the file lies outside the measured time, as it does in the bare loop.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (file->readFrame(image, ms) != VideoFile::Read::Frame) {
            // The clip is shorter than a long run, so a read without a picture starts it over and
            // the iteration still delivers one.
            file->rewind();
            file->readFrame(image, ms);
        }
        benchmark::DoNotOptimize(image.pixels.data());
    }
    const double ours = Seconds(std::chrono::steady_clock::now() - start).count() / state.iterations();
    // Decodes as many pictures as the loop above, after it, so that the library's own timing
    // excludes it.
    const double reference = bareDecodeSeconds(path, state.iterations()) / state.iterations();
    state.counters["ours_ms"] = ours * 1000;
    state.counters["bare_decode_ms"] = reference * 1000;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
}

void BM_DecodeFrame640x480_H264(benchmark::State& state) { decodeFrame(state, "libx264", ".mkv"); }
void BM_DecodeFrame640x480_Mpeg1(benchmark::State& state) { decodeFrame(state, "mpeg1video", ".mpg"); }
BENCHMARK(BM_DecodeFrame640x480_H264)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFrame640x480_Mpeg1)->Unit(benchmark::kMillisecond);

}  // namespace
