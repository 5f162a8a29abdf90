/*
 * Renders short clips frame by frame and encodes them with libavcodec and libavformat into AVI
 * files, adding a sine tone when a pitch is set. WriteDemoVideo takes one clip description, has it
 * encoded under a temporary name and then renames the result. The functions that make the sets of
 * clips hand it paint callbacks, which draw from artwork prepared once per clip. The intro's
 * background is read from the editor map pictures on disk, so those have to be written first, or
 * the intro falls back to a plain board.
 */
#include "demodata/videos.h"

#include <memory>
#include <string>

#include "demodata/interface_art_parts.h"
#include "platform/kit/image.h"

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

// Owns what one encoding run allocates, so Encode can return at any failed step and leave the
// clean-up to the destructor. The two streams belong to the format context and are not freed on
// their own.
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

    // The file is closed first because its handle lives in the format context, which goes last.
    // Members not yet allocated are still null, which the libav free functions accept.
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

    // Takes out the packets the encoder has ready. EAGAIN means it wants another frame and EOF
    // means a flush is complete, so both count as success.
    bool Drain(AVCodecContext* ctx, AVStream* stream)
    {
        for (;;)
        {
            const int rc = avcodec_receive_packet(ctx, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // The encoder counts in its own time base, and writing the header may have given the
            // stream a different one, so the stream's value is read here for each packet.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
    // Draining after each frame keeps finished packets from piling up until the encoder refuses
    // input. A null frame starts the flush, and Drain then runs until EOF.
    bool Send(AVCodecContext* ctx, AVStream* stream, AVFrame* f)
    {
        return avcodec_send_frame(ctx, f) >= 0 && Drain(ctx, stream);
    }
};

// The canvas's colours in the frame's YUV 4:2:0 planes (BT.601, studio range).
void CanvasToFrame(const art::Canvas& c, AVFrame* f)
{
    const std::vector<std::uint8_t>& rgb = c.Pixels();
    const int w = c.Width(), h = c.Height();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
        {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(row) * w + col) * 3];
            // Whole-number weights scaled by 256, with 128 added for rounding. White gives (220 *
            // 255 + 128) / 256 + 16 = 235 and black gives 16. Rows are stepped by linesize, which
            // may be wider than the picture.
            f->data[0][row * f->linesize[0] + col] =
                static_cast<std::uint8_t>((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16);
        }
    // One colour sample stands for a block of 2 x 2 pixels and takes its upper left pixel, not an
    // average. The halves round up to cover an odd edge: a width of 5 gives 3 samples, from
    // columns 0, 2 and 4.
    for (int row = 0; row < (h + 1) / 2; ++row)
        for (int col = 0; col < (w + 1) / 2; ++col)
        {
            const std::uint8_t* p =
                &rgb[(static_cast<std::size_t>(std::min(row * 2, h - 1)) * w + std::min(col * 2, w - 1)) * 3];
            f->data[1][row * f->linesize[1] + col] =
                static_cast<std::uint8_t>((-38 * p[0] - 74 * p[1] + 112 * p[2] + 128) / 256 + 128);
            f->data[2][row * f->linesize[2] + col] =
                static_cast<std::uint8_t>((112 * p[0] - 94 * p[1] - 18 * p[2] + 128) / 256 + 128);
        }
}

void DrawFrame(AVFrame* f, const VideoClip& clip, int n)
{
    if (clip.paint)
    {
        art::Canvas c(clip.width, clip.height);
        clip.paint(c, n);
        CanvasToFrame(c, f);
        return;
    }
    // A grey field with a bar that moves one step per frame: every frame differs.
    const int r = (clip.colour >> 16) & 0xFF, g = (clip.colour >> 8) & 0xFF, b = clip.colour & 0xFF;
    // The same weights as in CanvasToFrame, worked out once because the bar has a single colour.
    const int y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
    const int u = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
    const int v = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
    const int barW = clip.width / 8 + 1;
    // With 320 pixels and 30 frames the bar starts at 0, 10, 20 and so on up to 309. It is 41
    // pixels wide, so the last frames show it cut off by the right edge.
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

// The order is fixed: open the encoders, describe the streams, open the file, write the header,
// send the frames, flush, write the trailer. The sizes and rates must be positive, since fps is
// also a divisor and a time base.
bool Encode(const std::filesystem::path& file, const VideoClip& clip)
{
    if (clip.width <= 0 || clip.height <= 0 || clip.fps <= 0 || clip.frames <= 0) return false;
    Encoder e;
    const std::string name = file.string();
    // The container is named outright because WriteDemoVideo passes a name ending in .tmp, from
    // which no format could be guessed.
    if (avformat_alloc_output_context2(&e.format, nullptr, "avi", name.c_str()) < 0 || !e.format)
        return false;

    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc) return false;
    e.video = avcodec_alloc_context3(vc);
    e.videoStream = avformat_new_stream(e.format, nullptr);
    if (!e.video || !e.videoStream) return false;
    e.video->width = clip.width;
    e.video->height = clip.height;
    // One tick per frame, so a frame's timestamp is simply its number.
    e.video->time_base = AVRational{1, clip.fps};
    e.video->framerate = AVRational{clip.fps, 1};
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    e.video->gop_size = 12;
    e.video->bit_rate = 400000;
    e.video->thread_count = 1;
    // Some containers want the codec's headers once in the stream description. The flag has to be
    // set before the encoder opens to have an effect.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.video, vc, nullptr) < 0) return false;
    // Copied only after opening, because the encoder fills in its header data then.
    if (avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0) return false;
    e.videoStream->time_base = e.video->time_base;

    // Without a tone e.audio stays null, and the later sound steps test that pointer.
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

    // 15 frames a second gives 1470 samples and 10 gives 2205, both exact. Other rates may round
    // down: 24 gives 918.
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
        // The encoder may still hold a reference to the previous picture's buffer. This gives the
        // frame a buffer of its own before it is drawn over.
        if (av_frame_make_writable(e.frame) < 0) return false;
        DrawFrame(e.frame, clip, n);
        e.frame->pts = n;
        if (!e.Send(e.video, e.videoStream, e.frame)) return false;
        if (e.audio)
        {
            if (av_frame_make_writable(e.sound) < 0) return false;
            auto* pcm = reinterpret_cast<std::int16_t*>(e.sound->data[0]);
            // The sample counter runs on across frames, so the sine wave continues without a jump,
            // and a click, at each frame border.
            for (int i = 0; i < samplesPerFrame; ++i, ++sample)
                pcm[i] =
                    static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * clip.toneHz *
                                                                static_cast<double>(sample) / kSampleRate));
            // The counter has already moved past this block, so its length is taken off again:
            // after the second block of 1470 it stands at 2940 and the timestamp is 1470.
            e.sound->pts = sample - samplesPerFrame;
            if (!e.Send(e.audio, e.audioStream, e.sound)) return false;
        }
    }
    // Both encoders must give up the packets they still hold before the trailer ends the file.
    if (!e.Send(e.video, e.videoStream, nullptr)) return false;
    if (e.audio && !e.Send(e.audio, e.audioStream, nullptr)) return false;
    if (av_write_trailer(e.format) < 0) return false;
    // Closed here and not in the destructor, so that a failure while the last bytes are written
    // reaches the caller.
    const bool closed = avio_closep(&e.format->pb) >= 0;
    e.ioOpen = false;
    return closed;
}
}  // namespace

bool WriteDemoVideo(const std::filesystem::path& file, const VideoClip& clip)
{
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // The unfinished clip lies beside its final name, as in "clip.avi.tmp". An older file of the
    // final name stays untouched until encoding has succeeded.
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

namespace
{
// A picture of the first world drawn from above, if the world pictures are written.
std::shared_ptr<art::Canvas> WorldPicture(const std::filesystem::path& root)
{
    std::error_code ec;
    std::vector<std::filesystem::path> maps;
    for (const auto& e : std::filesystem::directory_iterator(root / "models" / "world", ec))
        if (e.path().extension() == ".wld")
            maps.push_back(root / "menus" / "Editor" / (e.path().stem().string() + ".bmp"));
    // Folder order is unspecified, so sorting fixes which world counts as the first. Pictures that
    // are absent or unreadable are passed over below, and null is returned if none is left.
    std::sort(maps.begin(), maps.end());
    for (const auto& file : maps)
    {
        gfx::Image image;
        if (!std::filesystem::exists(file, ec) || !kit::ReadImageFile(file.string(), image)) continue;
        auto c = std::make_shared<art::Canvas>(image.width, image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const std::uint8_t* p = image.Pixel(x, y);
                c->Put(x, y, {p[0], p[1], p[2]});
            }
        return c;
    }
    return nullptr;
}

// A title growing out of the dark over a still picture: the picture and the
// words are drawn once, each frame only mixes them (every frame differs).
class TitleClip
{
public:
    TitleClip(int w, int h, const art::Canvas* background, std::string_view title, std::string_view line)
        : base_(w, h), words_(w, h / 3)
    {
        namespace st = style;
        if (background && background->Width() > 0)
        {
            // The map filling the screen's width, darkened under the words.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Scaling both axes by w keeps a square map in proportion, and the offset
                    // picks its middle rows. At 1024 x 768 the offset is 128, so a 533 pixel map
                    // is read from row 66 to row 465.
                    const art::Rgb p = background->Get(x * background->Width() / w,
                                                       (y + (w - h) / 2) * background->Height() / w);
                    base_.Put(x, y, {p.r * 3 / 5, p.g * 3 / 5, p.b * 3 / 5});
                }
        }
        else
            st::Board(base_, 90);
        base_.FillBlend({0, h / 2 - h / 6, w, h / 2 + h / 8}, st::kOliveDark, 200);
        art::Typesetter& type = art::Typesetter::Get();
        art::TextStyle big = st::Heading(h / 7, st::kCream, art::Align::Centre);
        big.pixels = type.Fit(title, w * 9 / 10, big);
        type.Draw(words_, title, w / 2, h / 6, big);
        art::TextStyle small = st::Caption(std::max(10, h / 28), st::kCreamDim, art::Align::Centre);
        small.pixels = type.Fit(line, w * 9 / 10, small);
        type.Draw(words_, line, w / 2, h / 6 + h / 14, small);
        // Pixels that are not pure black count as lettering. Listing them once spares each frame a
        // walk over the whole words canvas.
        for (int y = 0; y < words_.Height(); ++y)
            for (int x = 0; x < w; ++x)
            {
                const art::Rgb p = words_.Get(x, y);
                if (p.r + p.g + p.b > 0) ink_.push_back({x, y});
            }
    }

    // The canvas must have the size given to the constructor, since the base picture and the
    // lettering positions are laid out for it.
    void Frame(art::Canvas& c, int n, int frames) const
    {
        const int w = c.Width(), h = c.Height();
        c.Paste(base_, 0, 0);
        // The words reach full strength halfway through: with 30 frames the first gets 255 / 15 =
        // 17 and the fifteenth gets 255, after which the clamp holds it there.
        const int fade = std::clamp((n + 1) * 255 / std::max(1, frames / 2), 0, 255);
        // Must match the top of the dark band in the constructor, because the words canvas is
        // placed from there.
        const int top = h / 2 - h / 6;
        for (auto [x, y] : ink_) c.Blend(x, top + y, words_.Get(x, y), fade);
        // A red line runs along under the title as the clip goes on.
        c.Fill({0, h / 2 + h / 8, w * (n + 1) / std::max(1, frames), h / 2 + h / 8 + 4}, style::kRed);
    }

private:
    art::Canvas base_, words_;
    std::vector<std::pair<int, int>> ink_;
};
}  // namespace

bool WriteDemoVideos(const std::filesystem::path& root)
{
    if (!art::Typesetter::Get().Ok()) return false;
    const std::shared_ptr<art::Canvas> world = WorldPicture(root);
    VideoClip logo{1024, 768, 15, 30, 440, 0xC03030, nullptr};  // 2 s
    auto logoTitle =
        std::make_shared<TitleClip>(1024, 768, nullptr, "Halbrinth", "a free game of the Second World War");
    // The 30 must equal the clip's frame count, as fade and red line are timed by it. The shared
    // pointer keeps the title alive for as long as the callback exists.
    logo.paint = [logoTitle](art::Canvas& c, int n) { logoTitle->Frame(c, n, 30); };
    VideoClip intro{1024, 768, 15, 45, 330, 0x30A040, nullptr};  // 3 s
    auto introTitle = std::make_shared<TitleClip>(1024, 768, world.get(), "Halbrinth",
                                                  "US against German infantry, guns and armour, 1944");
    intro.paint = [introTitle](art::Canvas& c, int n) { introTitle->Frame(c, n, 45); };
    return WriteDemoVideo(root / "Videos" / "publisher-logo long.avi", logo) &&
           WriteDemoVideo(root / "Videos" / "HLBIntro.avi", intro);
}

bool WriteDemoResultVideos(const std::filesystem::path& root)
{
    if (!art::Typesetter::Get().Ok()) return false;
    // Rows go by side and columns by level, in the same order as the words below, from major
    // defeat to major victory.
    const char* files[2][5] = {{"AMMDefeat", "AMDefeat", "AMDraw", "AMVictory", "AMMVictory"},
                               {"GEMDefeat", "GEDefeat", "GEDraw", "GEVictory", "GEMVictory"}};
    const char* words[5] = {"Major Defeat", "Minor Defeat", "Draw", "Minor Victory", "Major Victory"};
    bool ok = true;
    for (int side = 0; side < 2; ++side)
        for (int level = 0; level < 5; ++level)
        {
            VideoClip clip{1024, 768, 10, 20, level >= 3 ? 523 : 196, 0x808080, nullptr};  // 2 s
            const std::string line = std::string(side == 0 ? "Allied " : "Axis ") + words[level];
            auto title = std::make_shared<TitleClip>(1024, 768, nullptr, line, "the battle is over");
            auto plate = std::make_shared<art::Canvas>(512, 200);
            style::ResultPlate(*plate, side, level);
            clip.paint = [title, plate](art::Canvas& c, int n)
            {
                title->Frame(c, n, 20);
                // Pasted after the title so it lies on top, centred at (1024 - 512) / 2 = 256. It
                // sinks one pixel per frame, from 20 to 39, and its lower edge stays above the
                // title band at 256.
                c.Paste(*plate, 256, 20 + n);
            };
            // The call stands before "&& ok", so the remaining clips are still written after one
            // has failed.
            ok = WriteDemoVideo(root / "Videos" / (std::string(files[side][level]) + ".avi"), clip) && ok;
        }
    return ok;
}

}  // namespace demodata
