#pragma once

#include "platform/scene/image.h"
#include "platform/video/av_handles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mv2::video {

// The largest picture the layer takes, per side: the largest texture the device makes.
constexpr int kMaxVideoSide = 8192;

// One video file, read and decoded in order on the caller's thread: FFmpeg's
// demuxer, the video stream's decoder, and the conversion of each picture into
// RGBA rows from the top, at the size the file declared. Not thread-safe; the
// player gives it to its decode thread alone.
class VideoFile {
public:
    // Null, with the reason in `error`, when the file is missing, is no video the
    // demuxers know, has no video stream or decoder, declares a picture of no size
    // or beyond kMaxVideoSide, or yields no picture at all (a cut file). The first
    // picture is decoded here, so a file that opens has at least one frame.
    static std::unique_ptr<VideoFile> open(const std::string& path, std::string* error = nullptr);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // The length the file declares, in milliseconds; 0 when it declares none.
    int64_t durationMs() const { return durationMs_; }
    // The time one picture stays on screen, from the stream's frame rate (40 ms without one).
    int64_t framePeriodMs() const { return framePeriodMs_; }

    enum class Read { Frame, End, Error };
    // The next picture into `image` (resized to width x height when it is not) with
    // its time from the file's start. End after the last picture; Error when the
    // file cannot be read on (the reason in error()); both repeat until rewind().
    Read readFrame(scene::Image& image, int64_t& timeMs);
    // Back to the first picture; false, with the reason, when the file cannot seek.
    bool rewind();
    const std::string& error() const { return error_; }

private:
    VideoFile() = default;
    bool prepare(const std::string& path, std::string& error);
    // Asks the decoder for a picture, feeding it packets as it needs them.
    Read decodeNext();
    bool convert(scene::Image& image);
    int64_t frameTimeMs();

    InputPtr input_;
    CodecPtr codec_;
    FramePtr frame_;
    FramePtr rgba_;  // the converted picture, in FFmpeg's padded rows
    PacketPtr packet_;
    ScalerPtr scaler_;
    const AVStream* stream_ = nullptr;
    int width_ = 0, height_ = 0;
    int64_t durationMs_ = 0;
    int64_t framePeriodMs_ = 40;
    int64_t startPts_ = AV_NOPTS_VALUE;  // the stream's first time stamp
    int64_t lastTimeMs_ = -1;
    bool primed_ = false;    // frame_ holds the picture open() decoded, not yet handed out
    bool draining_ = false;  // the demuxer is done; the decoder gives what it still holds
    bool failed_ = false;    // the demuxer hit damage rather than the end
    std::string error_;
    std::string path_;
};

}  // namespace mv2::video
