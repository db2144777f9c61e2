/*
 * Generates a video file from a list of coloured picture runs. writeClip hands the recipe to a
 * ClipEncoder used for one clip, which checks it, opens the container and encoder, and then takes
 * each picture through the same steps: paint in packed RGB, convert to planar YUV, encode, and
 * write the resulting packets. An empty frame at the end drains the encoder before the trailer is
 * written. Each failing step fills in the reason and returns false, and the owning pointers free
 * whatever had been made by then.
 */
#include "platform/video/clip_writer.h"

#include "platform/video/av_handles.h"

namespace mv2::video {

namespace {

class ClipEncoder {
public:
    bool write(const std::string& path, const ClipRecipe& recipe, std::string& error);

private:
    // Returns false so that a caller can return its result directly. A negative code adds FFmpeg's
    // text; 0 marks a failure that has no FFmpeg code.
    bool fail(std::string& error, const std::string& step, int code) {
        error = "writing clip " + path_ + ": " + step + (code < 0 ? ": " + avErrorText(code) : "");
        return false;
    }
    bool open(const ClipRecipe& recipe, std::string& error);
    void paint(const ClipRecipe& recipe, const ClipRun& run, int index);
    bool send(const AVFrame* frame, std::string& error);

    std::string path_;
    OutputPtr output_;
    CodecPtr codec_;
    FramePtr frame_;
    PacketPtr packet_;
    ScalerPtr scaler_;
    // Owned by the output context and freed with it.
    AVStream* stream_ = nullptr;
    std::vector<std::uint8_t> rgb_;
};

// The order matters: the encoder is configured before it opens, its parameters are copied to the
// stream after that, and the header is written once the stream is described and the file is open.
bool ClipEncoder::open(const ClipRecipe& recipe, std::string& error) {
    AVFormatContext* raw = nullptr;
    int result = avformat_alloc_output_context2(&raw, nullptr, nullptr, path_.c_str());
    if (result < 0 || !raw) return fail(error, "no container for its extension", result);
    // Taken over at once, so that the returns below free the context and close its file.
    output_.reset(raw);
    const AVCodec* encoder = avcodec_find_encoder_by_name(recipe.codec.c_str());
    if (!encoder) return fail(error, "no encoder " + recipe.codec, 0);
    stream_ = avformat_new_stream(raw, nullptr);
    codec_.reset(avcodec_alloc_context3(encoder));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!stream_ || !codec_ || !frame_ || !packet_) return fail(error, "out of memory", 0);

    AVCodecContext* c = codec_.get();
    c->width = recipe.width;
    c->height = recipe.height;
    // One tick is one picture, so a picture's index serves directly as its timestamp.
    c->time_base = {1, recipe.fps};
    c->framerate = {recipe.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = recipe.fps;  // a key picture every second
    c->max_b_frames = 0;
    c->thread_count = 1;
    // A fixed fine quantiser keeps flat colours close to what was painted.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // Quantiser 2, expressed in FFmpeg's lambda units.
    c->global_quality = FF_QP2LAMBDA * 2;
    // Such containers keep the codec's headers in the file's own header instead of in the packets,
    // and the encoder has to know this before it opens.
    if (raw->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(c, encoder, nullptr)) < 0) return fail(error, "the encoder does not open", result);
    if ((result = avcodec_parameters_from_context(stream_->codecpar, c)) < 0) return fail(error, "stream", result);
    stream_->time_base = c->time_base;
    if ((result = avio_open(&raw->pb, path_.c_str(), AVIO_FLAG_WRITE)) < 0) return fail(error, "cannot create", result);
    if ((result = avformat_write_header(raw, nullptr)) < 0) return fail(error, "header", result);

    frame_->format = c->pix_fmt;
    frame_->width = c->width;
    frame_->height = c->height;
    if ((result = av_frame_get_buffer(frame_.get(), 0)) < 0) return fail(error, "picture", result);
    // Both sizes are the same: only the pixel format changes.
    scaler_.reset(sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height, c->pix_fmt, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr));
    if (!scaler_) return fail(error, "no conversion to the encoder's pictures", 0);
    // Three bytes a pixel with no padding between rows: 64 x 48 takes 9216 bytes. The cast comes
    // first so that the product is not computed in int.
    rgb_.assign(static_cast<std::size_t>(c->width) * c->height * 3, 0);
    return true;
}

void ClipEncoder::paint(const ClipRecipe& recipe, const ClipRun& run, int index) {
    for (int y = 0; y < recipe.height; ++y) {
        const auto& colour = y < recipe.height / 2 ? run.top : run.bottom;
        for (int x = 0; x < recipe.width; ++x) {
            // In a picture 64 wide, the pixel at x 2, y 1 starts at byte (64 + 2) * 3 = 198.
            std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * recipe.width + x) * 3];
            for (int k = 0; k < 3; ++k) {
                int value = colour[k];
                if (recipe.textured) {
                    // Diagonal bands that move each picture, over a fixed grain.
                    const unsigned grain = (x * 2654435761u) ^ (y * 40503u);
                    // The shift leaves a grain of 0 to 31 that does not depend on the picture's
                    // index. The bands are one, two and three times as steep in the three
                    // channels, and the mask wraps the sum: 250 at x 0, y 0 of picture 2 becomes
                    // 250 + 6 = 256, stored as 0.
                    value = (value + (x + y + index * 3) * (k + 1) + static_cast<int>(grain >> 27)) & 0xff;
                }
                p[k] = static_cast<std::uint8_t>(value);
            }
        }
    }
}

// Gives the encoder one picture, or null to start the final drain, then writes out all packets it
// has ready.
bool ClipEncoder::send(const AVFrame* frame, std::string& error) {
    int result = avcodec_send_frame(codec_.get(), frame);
    if (result < 0) return fail(error, "encoding", result);
    while ((result = avcodec_receive_packet(codec_.get(), packet_.get())) == 0) {
        // Each picture lasts one frame; without it the container ends the clip at its last picture's start.
        packet_->duration = 1;
        // The muxer may have replaced the stream's time base when the header was written. At 10
        // pictures a second and a stream base of 1/1000, picture 3 moves to 300 and its duration
        // of 1 to 100.
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        if ((result = av_interleaved_write_frame(output_.get(), packet_.get())) < 0)
            return fail(error, "writing", result);
    }
    // Both codes are normal ends of the loop: the encoder wants another picture, or the drain is
    // complete.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? true : fail(error, "encoding", result);
}

bool ClipEncoder::write(const std::string& path, const ClipRecipe& recipe, std::string& error) {
    path_ = path;
    if (recipe.width < 2 || recipe.height < 2 || recipe.width % 2 || recipe.height % 2 || recipe.fps < 1 ||
        recipe.runs.empty())
        return fail(error, "a clip needs even sides, a frame rate and pictures", 0);
    if (!open(recipe, error)) return false;
    // Counts across runs, so timestamps keep growing: after a run of 3 pictures the next run
    // starts at 3.
    int index = 0;
    for (const ClipRun& run : recipe.runs) {
        for (int i = 0; i < run.frames; ++i, ++index) {
            paint(recipe, run, index);
            // The encoder may still hold a reference to the last picture's buffer; this gives the
            // frame a buffer of its own before it is overwritten.
            const int result = av_frame_make_writable(frame_.get());
            if (result < 0) return fail(error, "picture", result);
            const uint8_t* planes[1] = {rgb_.data()};
            const int strides[1] = {recipe.width * 3};
            sws_scale(scaler_.get(), planes, strides, 0, recipe.height, frame_->data, frame_->linesize);
            frame_->pts = index;
            if (!send(frame_.get(), error)) return false;
        }
    }
    // Pictures still held in the encoder would be missing from the clip if the trailer came first.
    if (!send(nullptr, error)) return false;
    const int result = av_write_trailer(output_.get());
    return result < 0 ? fail(error, "trailer", result) : true;
}

}  // namespace

bool writeClip(const std::string& path, const ClipRecipe& recipe, std::string* error) {
    quietLibraryLog();
    std::string reason;
    // The temporary encoder is destroyed at the end of this statement, so the file is closed
    // before the caller gets its answer.
    const bool written = ClipEncoder().write(path, recipe, reason);
    if (!written && error) *error = reason;
    return written;
}

}  // namespace mv2::video
