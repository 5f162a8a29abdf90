#include "demodata/videos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

namespace demodata
{

namespace
{
constexpr int kSampleRate = 22050;

struct Encoder
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool ioOpen = false;

    ~Encoder()
    {
        if (ioOpen) avio_closep(&format->pb);
        av_frame_free(&frame);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(format);
    }

    bool Drain(AVCodecContext* ctx, AVStream* stream)
    {
        for (;;)
        {
            const int rc = avcodec_receive_packet(ctx, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
    bool Send(AVCodecContext* ctx, AVStream* stream, AVFrame* f)
    {
        return avcodec_send_frame(ctx, f) >= 0 && Drain(ctx, stream);
    }
};

void DrawFrame(AVFrame* f, const VideoClip& clip, int n)
{
    // A grey field with a bar that moves one step per frame: every frame differs.
    const int r = (clip.colour >> 16) & 0xFF, g = (clip.colour >> 8) & 0xFF, b = clip.colour & 0xFF;
    const int y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
    const int u = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
    const int v = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
    const int barW = clip.width / 8 + 1;
    const int barX = (n * clip.width / std::max(1, clip.frames)) % clip.width;
    for (int row = 0; row < clip.height; ++row)
        for (int col = 0; col < clip.width; ++col)
        {
            const bool bar = col >= barX && col < barX + barW;
            f->data[0][row * f->linesize[0] + col] = static_cast<std::uint8_t>(bar ? y : 40);
        }
    for (int row = 0; row < (clip.height + 1) / 2; ++row)
        for (int col = 0; col < (clip.width + 1) / 2; ++col)
        {
            const bool bar = col * 2 >= barX && col * 2 < barX + barW;
            f->data[1][row * f->linesize[1] + col] = static_cast<std::uint8_t>(bar ? u : 128);
            f->data[2][row * f->linesize[2] + col] = static_cast<std::uint8_t>(bar ? v : 128);
        }
}

bool Encode(const std::filesystem::path& file, const VideoClip& clip)
{
    if (clip.width <= 0 || clip.height <= 0 || clip.fps <= 0 || clip.frames <= 0) return false;
    Encoder e;
    const std::string name = file.string();
    if (avformat_alloc_output_context2(&e.format, nullptr, "avi", name.c_str()) < 0 || !e.format)
        return false;

    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc) return false;
    e.video = avcodec_alloc_context3(vc);
    e.videoStream = avformat_new_stream(e.format, nullptr);
    if (!e.video || !e.videoStream) return false;
    e.video->width = clip.width;
    e.video->height = clip.height;
    e.video->time_base = AVRational{1, clip.fps};
    e.video->framerate = AVRational{clip.fps, 1};
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    e.video->gop_size = 12;
    e.video->bit_rate = 400000;
    e.video->thread_count = 1;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.video, vc, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0) return false;
    e.videoStream->time_base = e.video->time_base;

    if (clip.toneHz > 0)
    {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!ac) return false;
        e.audio = avcodec_alloc_context3(ac);
        e.audioStream = avformat_new_stream(e.format, nullptr);
        if (!e.audio || !e.audioStream) return false;
        e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        e.audio->sample_rate = kSampleRate;
        av_channel_layout_default(&e.audio->ch_layout, 1);
        e.audio->time_base = AVRational{1, kSampleRate};
        if (avcodec_open2(e.audio, ac, nullptr) < 0) return false;
        if (avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0) return false;
        e.audioStream->time_base = e.audio->time_base;
    }

    if (avio_open(&e.format->pb, name.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    e.ioOpen = true;
    if (avformat_write_header(e.format, nullptr) < 0) return false;
    e.headerWritten = true;

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.frame || !e.packet) return false;
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = clip.width;
    e.frame->height = clip.height;
    if (av_frame_get_buffer(e.frame, 0) < 0) return false;

    const int samplesPerFrame = kSampleRate / clip.fps;
    if (e.audio)
    {
        e.sound = av_frame_alloc();
        if (!e.sound) return false;
        e.sound->format = AV_SAMPLE_FMT_S16;
        e.sound->sample_rate = kSampleRate;
        av_channel_layout_default(&e.sound->ch_layout, 1);
        e.sound->nb_samples = samplesPerFrame;
        if (av_frame_get_buffer(e.sound, 0) < 0) return false;
    }

    std::int64_t sample = 0;
    for (int n = 0; n < clip.frames; ++n)
    {
        if (av_frame_make_writable(e.frame) < 0) return false;
        DrawFrame(e.frame, clip, n);
        e.frame->pts = n;
        if (!e.Send(e.video, e.videoStream, e.frame)) return false;
        if (e.audio)
        {
            if (av_frame_make_writable(e.sound) < 0) return false;
            auto* pcm = reinterpret_cast<std::int16_t*>(e.sound->data[0]);
            for (int i = 0; i < samplesPerFrame; ++i, ++sample)
                pcm[i] =
                    static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * clip.toneHz *
                                                                static_cast<double>(sample) / kSampleRate));
            e.sound->pts = sample - samplesPerFrame;
            if (!e.Send(e.audio, e.audioStream, e.sound)) return false;
        }
    }
    if (!e.Send(e.video, e.videoStream, nullptr)) return false;
    if (e.audio && !e.Send(e.audio, e.audioStream, nullptr)) return false;
    if (av_write_trailer(e.format) < 0) return false;
    const bool closed = avio_closep(&e.format->pb) >= 0;
    e.ioOpen = false;
    return closed;
}
}  // namespace

bool WriteDemoVideo(const std::filesystem::path& file, const VideoClip& clip)
{
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temp = file;
    temp += ".tmp";
    if (!Encode(temp, clip))
    {
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

bool WriteDemoVideos(const std::filesystem::path& root)
{
    VideoClip logo;
    logo.frames = 30;  // 2 s
    logo.colour = 0xC03030;
    VideoClip intro;
    intro.frames = 45;  // 3 s
    intro.toneHz = 330;
    intro.colour = 0x30A040;
    return WriteDemoVideo(root / "Videos" / "publisher-logo long.avi", logo) &&
           WriteDemoVideo(root / "Videos" / "HLBIntro.avi", intro);
}

}  // namespace demodata
