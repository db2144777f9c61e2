#include "platform/video/video_file.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace mv2::video {

namespace {

constexpr AVRational kMilliseconds{1, 1000};

// Milliseconds of a count in `base`, or -1 for a count that is not there.
int64_t toMs(int64_t count, AVRational base) {
    if (count == AV_NOPTS_VALUE || count < 0 || base.num <= 0 || base.den <= 0) return -1;
    return av_rescale_q(count, base, kMilliseconds);
}

}  // namespace

void quietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::unique_ptr<VideoFile> VideoFile::open(const std::string& path, std::string* error) {
    quietLibraryLog();
    std::unique_ptr<VideoFile> file(new VideoFile);
    std::string reason;
    if (!file->prepare(path, reason)) {
        if (error) *error = reason;
        return nullptr;
    }
    return file;
}

VideoFile::~VideoFile() = default;

bool VideoFile::prepare(const std::string& path, std::string& error) {
    path_ = path;
    // The name is a local file and nothing else: no URL in it, and no playlist in a
    // file, makes the demuxer reach for the network or another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = "cannot open video " + path + ": " + avErrorText(result);
        return false;
    }
    input_.reset(raw);
    if ((result = avformat_find_stream_info(raw, nullptr)) < 0) {
        error = "video " + path + " is not readable: " + avErrorText(result);
        return false;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index == AVERROR_STREAM_NOT_FOUND ||
        (index >= 0 && raw->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        error = "video " + path + " has no video stream";
        return false;
    }
    if (index < 0 || !decoder) {
        error = "video " + path + ": no decoder for its pictures (" +
                avcodec_get_name(index >= 0 ? raw->streams[index]->codecpar->codec_id : AV_CODEC_ID_NONE) + ")";
        return false;
    }
    stream_ = raw->streams[index];
    const AVCodecParameters* parameters = stream_->codecpar;
    width_ = parameters->width;
    height_ = parameters->height;
    if (width_ < 1 || height_ < 1 || width_ > kMaxVideoSide || height_ > kMaxVideoSide) {
        error = "video " + path + " declares a picture of " + std::to_string(width_) + " x " + std::to_string(height_) +
                " pixels";
        return false;
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;

    codec_.reset(avcodec_alloc_context3(decoder));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    rgba_.reset(av_frame_alloc());
    if (rgba_) {
        rgba_->format = AV_PIX_FMT_RGBA;
        rgba_->width = width_;
        rgba_->height = height_;
        if (av_frame_get_buffer(rgba_.get(), 0) < 0) rgba_.reset();
    }
    if (!codec_ || !frame_ || !packet_ || !rgba_) {
        error = "video " + path + ": out of memory";
        return false;
    }
    avcodec_parameters_to_context(codec_.get(), parameters);
    // The player decodes on a thread of its own; one decoder thread per video keeps
    // the pictures' latency at one frame and the machine's other cores for the ride.
    codec_->thread_count = 1;
    if ((result = avcodec_open2(codec_.get(), decoder, nullptr)) < 0) {
        error = "video " + path + ": the " + decoder->name + " decoder does not open: " + avErrorText(result);
        return false;
    }

    durationMs_ = toMs(stream_->duration, stream_->time_base);
    if (durationMs_ <= 0) durationMs_ = toMs(raw->duration, AV_TIME_BASE_Q);
    durationMs_ = std::max<int64_t>(durationMs_, 0);
    const AVRational rate = av_guess_frame_rate(raw, const_cast<AVStream*>(stream_), nullptr);
    if (rate.num > 0 && rate.den > 0)
        framePeriodMs_ = std::clamp<int64_t>(av_rescale(1000, rate.den, rate.num), 1, 10000);
    startPts_ = stream_->start_time;

    if (decodeNext() != Read::Frame) {
        error = "video " + path + " holds no picture that decodes" + (error_.empty() ? "" : " (" + error_ + ")");
        return false;
    }
    primed_ = true;
    return true;
}

VideoFile::Read VideoFile::decodeNext() {
    for (;;) {
        int result = avcodec_receive_frame(codec_.get(), frame_.get());
        if (result == 0) {
            if (frame_->width > 0 && frame_->height > 0) return Read::Frame;
            av_frame_unref(frame_.get());
            continue;
        }
        if (result == AVERROR_EOF || draining_) return failed_ ? Read::Error : Read::End;
        // Any other answer than "send more" is a damaged picture: it is skipped.
        result = av_read_frame(input_.get(), packet_.get());
        if (result < 0) {
            if (result != AVERROR_EOF) {
                failed_ = true;
                error_ = "reading video " + path_ + ": " + avErrorText(result);
            }
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        // A packet the decoder refuses is damaged data; the next one may decode.
        if (packet_->stream_index == stream_->index) avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
}

int64_t VideoFile::frameTimeMs() {
    const int64_t pts = frame_->best_effort_timestamp;
    int64_t ms = -1;
    if (pts != AV_NOPTS_VALUE) {
        if (startPts_ == AV_NOPTS_VALUE) startPts_ = pts;
        int64_t offset = 0;
        if (!__builtin_sub_overflow(pts, startPts_, &offset))
            ms = toMs(std::max<int64_t>(offset, 0), stream_->time_base);
    }
    if (ms < 0) ms = lastTimeMs_ < 0 ? 0 : lastTimeMs_ + framePeriodMs_;
    // Pictures leave in order, whatever a damaged stamp says, so the player's queue stays sorted.
    ms = std::max(ms, lastTimeMs_);
    lastTimeMs_ = ms;
    return ms;
}

VideoFile::Read VideoFile::readFrame(scene::Image& image, int64_t& timeMs) {
    if (!primed_) {
        const Read result = decodeNext();
        if (result != Read::Frame) return result;
    }
    primed_ = false;
    timeMs = frameTimeMs();
    const int format = frame_->format;
    const bool converted = convert(image);
    av_frame_unref(frame_.get());
    if (!converted) {
        failed_ = draining_ = true;
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
        error_ =
            "video " + path_ + ": its pictures (" + (name ? name : "of an unknown format") + ") cannot be converted";
        return Read::Error;
    }
    return Read::Frame;
}

bool VideoFile::convert(scene::Image& image) {
    if (image.width != width_ || image.height != height_) {
        image.width = width_;
        image.height = height_;
        image.pixels.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    }
    // Pictures whose size changes mid-stream are scaled to the size the texture was made for.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame_->width, frame_->height,
                                       static_cast<AVPixelFormat>(frame_->format), width_, height_, AV_PIX_FMT_RGBA,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_ || !rgba_) return false;
    // libswscale writes whole vector words past the end of a row, so it fills a
    // picture of FFmpeg's own with padded rows, and the rows are copied from there.
    if (sws_scale(scaler_.get(), frame_->data, frame_->linesize, 0, frame_->height, rgba_->data, rgba_->linesize) <= 0)
        return false;
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y)
        std::memcpy(image.pixel(0, y), rgba_->data[0] + static_cast<std::ptrdiff_t>(y) * rgba_->linesize[0], row);
    return true;
}

bool VideoFile::rewind() {
    const int64_t start = startPts_ == AV_NOPTS_VALUE ? 0 : startPts_;
    int result = av_seek_frame(input_.get(), stream_->index, start, AVSEEK_FLAG_BACKWARD);
    // Streams without an index (raw elementary streams) go back by bytes.
    if (result < 0) result = av_seek_frame(input_.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (result < 0) {
        error_ = "video " + path_ + " cannot go back to its start: " + avErrorText(result);
        return false;
    }
    avcodec_flush_buffers(codec_.get());
    av_frame_unref(frame_.get());
    primed_ = draining_ = failed_ = false;
    lastTimeMs_ = -1;
    error_.clear();
    return true;
}

}  // namespace mv2::video
