/*
 * Opens a local video through FFmpeg, with only local files and a few demuxers allowed, and reads
 * its duration and the first frame of its best video stream. readStill runs the steps in order. It
 * takes the duration from the container, or else from the stream, then decodes packets until one
 * frame comes out. toImage scales that frame into RGBA within the size bound, taking the sample
 * aspect ratio into account, and turned rotates the result by the quarter turns that quarterTurns
 * reads from the display matrix. Each FFmpeg object sits in a unique_ptr with its matching freer,
 * so every early return releases what was opened and keeps whatever the Still already holds.
 */
#include "core/thumbnails/video_still.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace quillomar::video {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The demuxers let in; FFmpeg names each by its whole family ("mov,mp4,m4a,3gp,3g2,mj2").
constexpr const char* allowedFormats = "mov,matroska,webm,avi,mpegts";

// Packets looked at before giving up on a frame.
constexpr int maximumPackets = 2000;

// Clockwise quarter turns that make the stream's frames upright.
int quarterTurns(const AVStream& stream) {
    size_t size = 0;
    const auto* matrix =
        reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    // The display matrix is nine 32-bit integers, three by three. Side data that is missing or
    // shorter than that counts as no rotation.
    if (matrix == nullptr || size < 9 * sizeof(std::int32_t)) return 0;
    const double counterclockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterclockwise)) return 0;
    // av_display_rotation_get gives counterclockwise degrees, so the sign is flipped and rounded
    // to quarter turns. For example, 270 counterclockwise gives -3, and ((-3 % 4) + 4) % 4 = 1
    // clockwise turn.
    const long clockwise = std::lround(-counterclockwise / 90.0);
    return static_cast<int>(((clockwise % 4) + 4) % 4);
}

// Moves each source pixel to its rotated position, and swaps the width and height for odd turns.
// The output has as many bytes as the input. For example, with turns 1 a 4x2 image becomes 2x4,
// and its top-left pixel (0,0) lands at (1,0), the new top-right corner.
std::shared_ptr<const Image> turned(int width, int height, const std::vector<std::uint8_t>& rgba, int turns) {
    if (turns == 0) return Image::make(width, height, rgba);
    const int outWidth = turns % 2 == 1 ? height : width;
    const int outHeight = turns % 2 == 1 ? width : height;
    std::vector<std::uint8_t> out(rgba.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int tx = x;
            int ty = y;
            switch (turns) {
            case 1: tx = height - 1 - y, ty = x; break;
            case 2: tx = width - 1 - x, ty = height - 1 - y; break;
            case 3: tx = y, ty = width - 1 - x; break;
            default: break;
            }
            const auto from = (static_cast<std::size_t>(y) * width + x) * 4;
            const auto to = (static_cast<std::size_t>(ty) * outWidth + tx) * 4;
            std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        out.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return Image::make(outWidth, outHeight, std::move(out));
}

std::shared_ptr<const Image> toImage(const AVFrame& frame, AVRational sampleAspect, int turns, int maxPixelSize) {
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0) return nullptr;
    double displayWidth = frame.width;
    const double displayHeight = frame.height;
    // Non-square pixels stretch only the width. A 1440x1080 frame with a sample aspect of 4/3 is
    // shown as 1920x1080.
    if (sampleAspect.num > 0 && sampleAspect.den > 0) displayWidth *= av_q2d(sampleAspect);
    // The scale never exceeds 1, so frames are only shrunk. For example, 1920x1080 with a bound of
    // 320 gives min(1, 0.1667, 0.296), which yields 320x180.
    const double scale = std::min({1.0, maxPixelSize / displayWidth, maxPixelSize / displayHeight});
    // max(1, ...) keeps a very thin frame from rounding a side down to 0.
    const int width = std::max(1, static_cast<int>(std::lround(displayWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(displayHeight * scale)));

    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
                       AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) return nullptr;
    // An unspecified colorspace falls back to the default coefficients. The source range is full
    // only for JPEG range, the output is always full range, and 1 << 16 is a neutral contrast and
    // saturation in 16.16 fixed point.
    const int colorspace = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace;
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colorspace), frame.color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* destination[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {width * 4, 0, 0, 0};
    // sws_scale returns the number of output rows written. Any count other than the target height
    // is treated as a failed conversion.
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, destinationStride) !=
        height) {
        return nullptr;
    }
    return turned(width, height, rgba, turns);
}

} // namespace

Still readStill(const std::filesystem::path& path, int maxPixelSize) {
    Still still;
    // A bound of zero or less yields an empty Still without opening the file.
    if (maxPixelSize <= 0) return still;

    AVDictionary* options = nullptr;
    // The whitelists are passed as open options. avformat_open_input consumes the ones it uses,
    // and the rest are freed just below.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    AVFormatContext* opened = nullptr;
    const int status = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) return still;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return still;

    // The container duration is in AV_TIME_BASE units (microseconds). For example, 12500000
    // becomes 12.5 seconds.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        still.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    }

    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) return still;
    AVStream* stream = format->streams[index];
    // The stream duration counts in the stream's own time base. For example, 450000 with a time
    // base of 1/90000 gives 5 seconds.
    if (!still.duration && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const double seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        if (std::isfinite(seconds) && seconds > 0) still.duration = seconds;
    }

    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return still;
    // One decoding thread keeps each read to a single thread. With frame threading, the decoder
    // would hold back the first frame until several packets had gone in.
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return still;

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) return still;
    bool decoded = false;
    // The loop ends at the first decoded frame, after 2000 packets of any stream, or when reading
    // fails or reaches the end.
    for (int packets = 0; !decoded && packets < maximumPackets && av_read_frame(format.get(), packet.get()) >= 0;
         ++packets) {
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0) {
            decoded = avcodec_receive_frame(codec.get(), frame.get()) == 0;
        }
        // Every packet is unreferenced, used or not, before the next av_read_frame reuses it.
        av_packet_unref(packet.get());
    }
    // Sending a null packet flushes the decoder. This returns a frame it still holds when the file
    // ended before one came out.
    if (!decoded && avcodec_send_packet(codec.get(), nullptr) >= 0) {
        decoded = avcodec_receive_frame(codec.get(), frame.get()) == 0;
    }
    if (!decoded) return still;

    // The frame's own sample aspect wins, and the stream's is the fallback. toImage ignores a
    // ratio that is not positive.
    AVRational sampleAspect = frame->sample_aspect_ratio;
    if (sampleAspect.num <= 0) sampleAspect = stream->sample_aspect_ratio;
    still.frame = toImage(*frame, sampleAspect, quarterTurns(*stream), maxPixelSize);
    return still;
}

} // namespace quillomar::video
