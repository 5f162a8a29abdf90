#include "platform/video/video.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace video
{

namespace
{
// FFmpeg is opened at the first video, not linked into the program: its
// libraries and the codec libraries they pull in cost every start more than a
// tenth of a second to map and relocate, and the main menu plays no video.
// Each name below is a pointer that hides the library function of that name,
// so the code calls them as usual; they are set once, before the first Open.
#define HB_FFMPEG_FUNCTIONS(X)          \
    X(0, av_channel_layout_copy)        \
    X(0, av_channel_layout_default)     \
    X(0, av_channel_layout_uninit)      \
    X(0, av_dict_free)                  \
    X(0, av_dict_set)                   \
    X(0, av_dict_set_int)               \
    X(0, av_frame_alloc)                \
    X(0, av_frame_free)                 \
    X(0, av_frame_unref)                \
    X(0, av_log_set_level)              \
    X(0, av_rescale)                    \
    X(1, swr_alloc_set_opts2)           \
    X(1, swr_convert)                   \
    X(1, swr_free)                      \
    X(1, swr_get_out_samples)           \
    X(1, swr_init)                      \
    X(1, swr_set_matrix)                \
    X(2, sws_freeContext)               \
    X(2, sws_getCachedContext)          \
    X(2, sws_scale)                     \
    X(3, av_packet_alloc)               \
    X(3, av_packet_free)                \
    X(3, av_packet_unref)               \
    X(3, av_parser_close)               \
    X(3, av_parser_init)                \
    X(3, av_parser_parse2)              \
    X(3, avcodec_alloc_context3)        \
    X(3, avcodec_find_decoder)          \
    X(3, avcodec_free_context)          \
    X(3, avcodec_open2)                 \
    X(3, avcodec_parameters_to_context) \
    X(3, avcodec_receive_frame)         \
    X(3, avcodec_send_packet)           \
    X(4, av_find_best_stream)           \
    X(4, av_find_input_format)          \
    X(4, av_read_frame)                 \
    X(4, avformat_close_input)          \
    X(4, avformat_find_stream_info)     \
    X(4, avformat_open_input)

#define HB_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
HB_FFMPEG_FUNCTIONS(HB_FFMPEG_POINTER)
#undef HB_FFMPEG_POINTER

// The libraries in the order they depend on each other, by the major
// versions the program was built against.
const char* const kFFmpegLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

std::atomic<bool> ffmpegLoadDone{false};

// Opens the libraries and finds every function once per process (they stay
// open to its end). False, with every pointer still empty, when one is missing.
bool LoadFFmpeg()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once,
                   []
                   {
                       struct Done
                       {
                           ~Done() { ffmpegLoadDone.store(true, std::memory_order_release); }
                       } done;
                       void* handles[std::size(kFFmpegLibraries)] = {};
                       for (std::size_t i = 0; i < std::size(kFFmpegLibraries); ++i)
                       {
                           handles[i] = ::dlopen(kFFmpegLibraries[i], RTLD_NOW | RTLD_LOCAL);
                           if (!handles[i]) return;
                       }
                       bool all = true;
#define HB_FFMPEG_FIND(library, name)                      \
    void* name##Symbol = ::dlsym(handles[library], #name); \
    all = all && name##Symbol != nullptr;
                       HB_FFMPEG_FUNCTIONS(HB_FFMPEG_FIND)
#undef HB_FFMPEG_FIND
                       if (!all) return;
#define HB_FFMPEG_SET(library, name) name = reinterpret_cast<decltype(name)>(name##Symbol);
                       HB_FFMPEG_FUNCTIONS(HB_FFMPEG_SET)
#undef HB_FFMPEG_SET
                       loaded = true;
                   });
    return loaded;
}

// Packets read per NextFrame before the file counts as ended: keeps a broken
// file from stalling a tick.
constexpr int kMaxPacketsPerFrame = 512;
constexpr int kOutRate = 44100;
// Limits of what Open reads and decodes before the first frame is asked for,
// and of every picture decoded: a damaged header cannot make the decoder
// probe far or fill a picture far larger than a video the game shows.
constexpr std::int64_t kProbeBytes = 1 << 20;
constexpr std::int64_t kProbeMicroseconds = 2000000;
constexpr int kMaxStreams = 8;
constexpr int kMaxPictureSide = 2048;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{kMaxPictureSide} * kMaxPictureSide;

// Codec options every decoder of a video is opened with.
AVDictionary* DecoderOptions()
{
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "max_pixels", kMaxPicturePixels, 0);
    return options;
}

bool PictureFits(int width, int height)
{
    return width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// The picture size a video stream's packets announce in their own headers
// (an MPEG-4 stream's VOL, for one), read by the codec's parser without
// decoding: a decoder sets itself up for that size before any limit of its
// own is checked, which for a damaged header costs seconds.
class PictureSizeCheck
{
public:
    explicit PictureSizeCheck(AVCodecID codec)
    {
        parser_ = av_parser_init(codec);
        if (!parser_) return;
        parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;  // one AVI chunk is one frame
        scratch_ = avcodec_alloc_context3(nullptr);
    }
    ~PictureSizeCheck()
    {
        av_parser_close(parser_);
        avcodec_free_context(&scratch_);
    }
    PictureSizeCheck(const PictureSizeCheck&) = delete;
    PictureSizeCheck& operator=(const PictureSizeCheck&) = delete;

    // False when the packet announces a picture larger than the limit; true
    // for a codec without a parser (its size is the container's, checked apart).
    bool Fits(const AVPacket& packet)
    {
        if (!parser_ || !scratch_ || packet.size <= 0) return true;
        std::uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser_, scratch_, &out, &outSize, packet.data, packet.size, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        return PictureFits(scratch_->width, scratch_->height) &&
               PictureFits(scratch_->coded_width, scratch_->coded_height) &&
               PictureFits(parser_->width, parser_->height) &&
               PictureFits(parser_->coded_width, parser_->coded_height);
    }

private:
    AVCodecParserContext* parser_ = nullptr;
    AVCodecContext* scratch_ = nullptr;
};

// Opens the file as an AVI on the local disk only (a name with a colon is
// still a file name), probing bounded in bytes and stream time.
int OpenAvi(AVFormatContext** format, const std::filesystem::path& file)
{
    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi) return AVERROR_DEMUXER_NOT_FOUND;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "avi", 0);
    av_dict_set_int(&options, "probesize", kProbeBytes, 0);
    av_dict_set_int(&options, "analyzeduration", kProbeMicroseconds, 0);
    av_dict_set_int(&options, "max_streams", kMaxStreams, 0);
    const std::string url = "file:" + file.string();
    const int opened = avformat_open_input(format, url.c_str(), avi, &options);
    av_dict_free(&options);
    return opened;
}

// Reads the first packets (as far as the probing goes) and asks each video
// stream's parser what picture size they announce: false when one is too large.
bool FirstPicturesFit(const std::filesystem::path& file)
{
    AVFormatContext* format = nullptr;
    if (OpenAvi(&format, file) < 0) return true;  // the real open reports it
    std::vector<std::unique_ptr<PictureSizeCheck>> checks(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            checks[i] = std::make_unique<PictureSizeCheck>(format->streams[i]->codecpar->codec_id);
    AVPacket* packet = av_packet_alloc();
    bool fits = packet != nullptr;
    std::int64_t bytes = 0;
    for (int n = 0; fits && n < kMaxPacketsPerFrame && bytes < kProbeBytes; ++n)
    {
        if (av_read_frame(format, packet) < 0) break;
        bytes += packet->size;
        const auto index = static_cast<std::size_t>(packet->stream_index);
        if (index < checks.size() && checks[index]) fits = checks[index]->Fits(*packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return fits;
}

std::int64_t FrameTimeOf(const AVStream* stream)
{
    auto from = [](AVRational r) -> std::int64_t
    {
        if (r.num <= 0 || r.den <= 0) return 0;
        return av_rescale(10000000, r.den, r.num);
    };
    std::int64_t t = from(stream->r_frame_rate);
    if (t <= 0 || t > 10000000) t = from(stream->avg_frame_rate);
    if (t <= 0 || t > 10000000) t = 400000;  // 1/25 s
    return t;
}
// The sound of the one video playing goes into the mixer's output after the
// mixer's own channels (a post-mix hook), so the program keeps a single audio
// device: a video never opens one of its own.
struct SoundOutput
{
    std::mutex mutex;
    std::deque<std::int16_t> pending;  // interleaved stereo at the mixer's rate
    const void* owner = nullptr;
    bool hooked = false;
};

SoundOutput& Output()
{
    static SoundOutput output;
    return output;
}

void MixVideoSound(void*, Uint8* stream, int len)
{
    SoundOutput& out = Output();
    std::lock_guard<std::mutex> lock(out.mutex);
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t n = std::min(out.pending.size(), static_cast<std::size_t>(len) / 2);
    for (std::size_t i = 0; i < n; ++i)
    {
        const int mixed = samples[i] + out.pending.front();
        out.pending.pop_front();
        samples[i] = static_cast<std::int16_t>(std::clamp(mixed, -32768, 32767));
    }
}
}  // namespace

bool LoadDecoder()
{
    return LoadFFmpeg();
}

bool DecoderLoadDone()
{
    return ffmpegLoadDone.load(std::memory_order_acquire);
}

struct Player::Impl
{
    AVFormatContext* format = nullptr;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    int videoStream = -1, audioStream = -1;
    int width = 0, height = 0;
    std::int64_t frameTime = 400000;
    std::vector<std::uint8_t> pixels;
    bool finished = false;
    bool videoFlushed = false;
    int framesDecoded = 0;
    bool soundOut = false;
    std::int64_t soundFrames = 0;
    std::unique_ptr<PictureSizeCheck> sizeCheck;
    std::vector<std::int16_t> soundBuffer;

    ~Impl()
    {
        StopSound();
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        avcodec_free_context(&videoCodec);
        avcodec_free_context(&audioCodec);
        avformat_close_input(&format);
    }

    void StopSound()
    {
        if (!soundOut) return;
        soundOut = false;
        SoundOutput& out = Output();
        std::lock_guard<std::mutex> lock(out.mutex);
        if (out.owner == this)
        {
            out.pending.clear();
            out.owner = nullptr;
        }
    }

    static AVCodecContext* OpenCodec(const AVStream* stream)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return nullptr;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx) return nullptr;
        AVDictionary* options = DecoderOptions();
        const bool opened = avcodec_parameters_to_context(ctx, stream->codecpar) >= 0 &&
                            avcodec_open2(ctx, codec, &options) >= 0;
        av_dict_free(&options);
        if (!opened) avcodec_free_context(&ctx);
        return ctx;
    }

    bool OpenSound(bool play)
    {
        // Into the mixer's format when the mixer is open; else decoded and dropped.
        int rate = kOutRate, channels = 2;
        Uint16 format = AUDIO_S16SYS;
        const bool mixerOpen = play && Mix_QuerySpec(&rate, &format, &channels) != 0;
        if (mixerOpen && (format != AUDIO_S16SYS || channels != 2 || rate <= 0)) return false;
        if (!mixerOpen) rate = kOutRate;
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in;
        if (audioCodec->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&in, &audioCodec->ch_layout);
        else
            av_channel_layout_default(&in, 1);
        const bool mono = in.nb_channels == 1;
        int rc = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, rate, &in, audioCodec->sample_fmt,
                                     audioCodec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (rc < 0 || !resampler) return false;
        // Mono goes to both sides at full level (the default mix is 3 dB down).
        if (mono)
        {
            const double matrix[2] = {1, 1};
            swr_set_matrix(resampler, matrix, 1);
        }
        if (swr_init(resampler) < 0) return false;
        if (!mixerOpen) return true;
        SoundOutput& output = Output();
        {
            std::lock_guard<std::mutex> lock(output.mutex);
            output.pending.clear();
            output.owner = this;
        }
        if (!output.hooked)
        {
            Mix_SetPostMix(&MixVideoSound, nullptr);
            output.hooked = true;
        }
        soundOut = true;
        return true;
    }

    void QueueSound(const AVFrame* in)
    {
        if (!resampler) return;
        const int room = swr_get_out_samples(resampler, in ? in->nb_samples : 0);
        if (room <= 0) return;
        soundBuffer.resize(static_cast<std::size_t>(room) * 2);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(soundBuffer.data())};
        const int got = swr_convert(resampler, out, room,
                                    in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr,
                                    in ? in->nb_samples : 0);
        if (got <= 0) return;
        soundFrames += got;
        if (!soundOut) return;
        SoundOutput& output = Output();
        std::lock_guard<std::mutex> lock(output.mutex);
        if (output.owner != this) return;
        output.pending.insert(output.pending.end(), soundBuffer.begin(), soundBuffer.begin() + 2 * got);
        // Decoding far ahead of the output (a caller racing through frames)
        // keeps only the latest 20 s.
        constexpr std::size_t kMaxPending = 44100 * 2 * 20;
        if (output.pending.size() > kMaxPending)
            output.pending.erase(
                output.pending.begin(),
                output.pending.begin() + static_cast<std::ptrdiff_t>(output.pending.size() - kMaxPending));
    }

    void DecodeSound(const AVPacket* pkt)
    {
        if (!audioCodec || avcodec_send_packet(audioCodec, pkt) < 0) return;
        while (avcodec_receive_frame(audioCodec, audioFrame) >= 0)
        {
            QueueSound(audioFrame);
            av_frame_unref(audioFrame);
        }
    }

    bool Convert()
    {
        if (frame->width <= 0 || frame->height <= 0) return false;
        scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), width, height,
                                      AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        std::uint8_t* dst[1] = {pixels.data()};
        const int pitch[1] = {width * 3};
        return sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, pitch) == height;
    }

    bool ReceiveFrame()
    {
        const int rc = avcodec_receive_frame(videoCodec, frame);
        if (rc < 0) return false;
        const bool ok = Convert();
        av_frame_unref(frame);
        if (!ok)
        {
            Finish();
            return false;
        }
        ++framesDecoded;
        return true;
    }

    void Finish()
    {
        if (finished) return;
        finished = true;
        StopSound();
    }

    bool NextFrame()
    {
        if (finished) return false;
        if (ReceiveFrame()) return true;
        if (finished) return false;
        for (int i = 0; i < kMaxPacketsPerFrame; ++i)
        {
            if (videoFlushed)
            {
                Finish();
                return false;
            }
            const int rc = av_read_frame(format, packet);
            if (rc < 0)
            {
                // End of file: drain the decoder, then the sound.
                videoFlushed = true;
                avcodec_send_packet(videoCodec, nullptr);
                if (ReceiveFrame()) return true;
                if (finished) return false;
                continue;
            }
            if (packet->stream_index == audioStream)
                DecodeSound(packet);
            else if (packet->stream_index == videoStream)
            {
                if (sizeCheck && !sizeCheck->Fits(*packet))
                {
                    av_packet_unref(packet);
                    Finish();
                    return false;
                }
                const int sent = avcodec_send_packet(videoCodec, packet);
                av_packet_unref(packet);
                if (sent < 0 && sent != AVERROR(EAGAIN))
                {
                    Finish();
                    return false;
                }
                if (ReceiveFrame()) return true;
                if (finished) return false;
                continue;
            }
            av_packet_unref(packet);
        }
        Finish();
        return false;
    }
};

Player::Player(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Player::~Player() = default;

std::unique_ptr<Player> Player::Open(const std::filesystem::path& file, const PlayerOptions& options,
                                     std::string* error)
{
    auto fail = [&](const char* what) -> std::unique_ptr<Player>
    {
        if (error) *error = what;
        return nullptr;
    };
    if (!LoadFFmpeg()) return fail("cannot load the video decoder libraries (FFmpeg)");
    av_log_set_level(AV_LOG_QUIET);
    auto impl = std::make_unique<Impl>();
    // The game's videos are AVI files on the local disk: no other container,
    // no playlist, no protocol but a plain file.
    if (OpenAvi(&impl->format, file) < 0) return fail("cannot open the file as an AVI video");
    // Picture sizes the header and the first packets give are checked before
    // anything is decoded.
    for (unsigned i = 0; i < impl->format->nb_streams; ++i)
    {
        const AVCodecParameters* par = impl->format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !PictureFits(par->width, par->height))
            return fail("bad video size");
    }
    if (!FirstPicturesFit(file)) return fail("bad video size");
    {
        std::vector<AVDictionary*> probeOptions(impl->format->nb_streams, nullptr);
        for (AVDictionary*& o : probeOptions) o = DecoderOptions();
        const int found = avformat_find_stream_info(impl->format, probeOptions.data());
        for (AVDictionary*& o : probeOptions) av_dict_free(&o);
        if (found < 0) return fail("no stream information");
    }
    impl->videoStream = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (impl->videoStream < 0) return fail("no video stream");
    const AVStream* vs = impl->format->streams[impl->videoStream];
    impl->videoCodec = Impl::OpenCodec(vs);
    if (!impl->videoCodec) return fail("no decoder for the video stream");
    const int vw = impl->videoCodec->width, vh = impl->videoCodec->height;
    if (vw <= 0 || vh <= 0 || vw > kMaxPictureSide || vh > kMaxPictureSide) return fail("bad video size");
    const int maxW = std::max(1, options.maxWidth), maxH = std::max(1, options.maxHeight);
    impl->width = vw;
    impl->height = vh;
    if (vw > maxW || vh > maxH)
    {
        // Shrink to fit, aspect kept.
        if (static_cast<std::int64_t>(vw) * maxH > static_cast<std::int64_t>(vh) * maxW)
        {
            impl->width = maxW;
            impl->height = std::max(1, static_cast<int>(static_cast<std::int64_t>(vh) * maxW / vw));
        }
        else
        {
            impl->height = maxH;
            impl->width = std::max(1, static_cast<int>(static_cast<std::int64_t>(vw) * maxH / vh));
        }
    }
    impl->frameTime = FrameTimeOf(vs);
    impl->sizeCheck = std::make_unique<PictureSizeCheck>(vs->codecpar->codec_id);
    impl->pixels.assign(static_cast<std::size_t>(impl->width) * impl->height * 3, 0);
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    impl->audioFrame = av_frame_alloc();
    if (!impl->packet || !impl->frame || !impl->audioFrame) return fail("out of memory");

    impl->audioStream =
        av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, impl->videoStream, nullptr, 0);
    if (impl->audioStream >= 0)
    {
        impl->audioCodec = Impl::OpenCodec(impl->format->streams[impl->audioStream]);
        if (!impl->audioCodec || !impl->OpenSound(options.playSound))
        {
            avcodec_free_context(&impl->audioCodec);
            swr_free(&impl->resampler);
            impl->audioStream = -1;
        }
    }
    else
        impl->audioStream = -1;
    return std::unique_ptr<Player>(new Player(std::move(impl)));
}

int Player::Width() const
{
    return impl_->width;
}
int Player::Height() const
{
    return impl_->height;
}
std::int64_t Player::FrameTime() const
{
    return impl_->frameTime;
}
bool Player::NextFrame()
{
    return impl_->NextFrame();
}
bool Player::Finished() const
{
    return impl_->finished;
}
const std::uint8_t* Player::Pixels() const
{
    return impl_->pixels.data();
}
int Player::Pitch() const
{
    return impl_->width * 3;
}
int Player::FramesDecoded() const
{
    return impl_->framesDecoded;
}
void Player::StopSound()
{
    impl_->StopSound();
}
std::int64_t Player::SoundFramesQueued() const
{
    return impl_->soundFrames;
}

}  // namespace video
