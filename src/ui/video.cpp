#include "ui/video.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/device.h"
#include "platform/sys/path.h"
#include "platform/video/video.h"
#include "ui/draw2d.h"
#include "ui/interface_controller.h"

namespace HB_Util
{

const ClassDescriptor Video::ClassInfo{&Object::ClassInfo, "Video"};

namespace
{
constexpr std::uint32_t kScreenW = 1024, kScreenH = 768;

class PlayerSource : public VideoSource
{
public:
    explicit PlayerSource(std::unique_ptr<video::Player> player) : player_(std::move(player)) {}
    int Width() const override { return player_->Width(); }
    int Height() const override { return player_->Height(); }
    std::int64_t FrameTime() const override { return player_->FrameTime(); }
    bool NextFrame() override { return player_->NextFrame(); }
    const std::uint8_t* Pixels() const override { return player_->Pixels(); }
    int Pitch() const override { return player_->Pitch(); }
    void Stop() override { player_->StopSound(); }

private:
    std::unique_ptr<video::Player> player_;
};
}  // namespace

Rect VideoRectangle(std::uint32_t sw, std::uint32_t sh, std::uint32_t vw, std::uint32_t vh)
{
    // Unsigned, as the placement rule is written; a video larger than the
    // screen is clipped rather than let the subtraction wrap.
    vw = std::min(vw, sw);
    vh = std::min(vh, sh);
    Rect r;
    r.left = static_cast<std::int32_t>(sw / 2 - vw / 2);
    r.top = static_cast<std::int32_t>(sh / 2 - vh / 2);
    r.right = static_cast<std::int32_t>(std::min(sw, sw / 2 + vw / 2 + (vw & 1)));
    r.bottom = static_cast<std::int32_t>(std::min(sh, sh / 2 + vh / 2 + (vh & 1)));
    return r;
}

Video::~Video()
{
    clock = 0;
    frameTime = 0;
    if (source_) source_->Stop();
}

namespace
{
Video::DecoderReadyQuery decoderReady = &video::DecoderLoadDone;

std::unique_ptr<VideoSource> OpenPlayer(const std::string& gamePath, std::string* error)
{
    auto player = video::Player::Open(sys::ResolvePath(gamePath), {}, error);
    if (!player) return nullptr;
    if (player->Width() <= 0 || player->Height() <= 0)
    {
        if (error) *error = "the video has no picture";
        return nullptr;
    }
    return std::make_unique<PlayerSource>(std::move(player));
}
}  // namespace

Video* Video::Open(const std::string& name, std::string* error)
{
    const std::string gamePath = GetVideoFolder() + name;
    if (!sys::PathExists(gamePath))
    {
        if (error) *error = "no such file";
        return nullptr;
    }
    std::unique_ptr<VideoSource> source = OpenPlayer(gamePath, error);
    if (!source) return nullptr;
    Video* v = FromSource(std::move(source));
    if (!v && error) *error = "the video has no picture";
    return v;
}

Video* Video::OpenWhenReady(const std::string& name)
{
    const std::string gamePath = GetVideoFolder() + name;
    if (!sys::PathExists(gamePath)) return nullptr;
    if (decoderReady()) return Open(name);
    auto* v = new Video();
    v->opening_ = gamePath;
    return v;
}

bool Video::Settle(bool wait)
{
    if (failed_) return false;
    if (opening_.empty()) return true;
    if (!wait && !decoderReady()) return true;
    std::unique_ptr<VideoSource> source = OpenPlayer(opening_, nullptr);
    opening_.clear();
    if (!source)
    {
        failed_ = true;
        return false;
    }
    TakeSource(std::move(source));
    return true;
}

Video::DecoderReadyQuery Video::SetDecoderReadyQuery(DecoderReadyQuery query)
{
    DecoderReadyQuery old = decoderReady;
    decoderReady = query ? query : &video::DecoderLoadDone;
    return old;
}

bool Video::LoadDecoder()
{
    return video::LoadDecoder();
}

Video* Video::FromSource(std::unique_ptr<VideoSource> source)
{
    if (!source || source->Width() <= 0 || source->Height() <= 0) return nullptr;
    auto* v = new Video();
    v->TakeSource(std::move(source));
    return v;
}

void Video::TakeSource(std::unique_ptr<VideoSource> source)
{
    frameTime = source->FrameTime() > 0 ? source->FrameTime() : 400000;
    destRect_ = VideoRectangle(kScreenW, kScreenH, static_cast<std::uint32_t>(source->Width()),
                               static_cast<std::uint32_t>(source->Height()));
    source_ = std::move(source);
}

bool Video::AddTime(float seconds)
{
    clock += static_cast<std::int64_t>(seconds * 1000.0f) * 10000;
    return true;
}

bool Video::Update()
{
    if (ended_) return false;
    if (!source_) return true;  // still opening (or failed to): nothing to show
    bool newFrame = false;
    while (clock > frameTime)
    {
        if (!source_->NextFrame())
        {
            ended_ = true;
            source_->Stop();
            return false;
        }
        clock -= frameTime;
        ++presented_;
        newFrame = true;
    }
    if (newFrame)
    {
        haveFrame_ = true;
        // The upload happens once per presented batch: only the last frame shows.
        if (gfx::Device* device = HB_UI::InterfaceDevice())
        {
            const int w = destRect_.right - destRect_.left, h = destRect_.bottom - destRect_.top;
            if (!surface_)
            {
                gfx::SurfaceDesc desc;
                desc.width = w;
                desc.height = h;
                desc.format = gfx::PixelFormat::Argb8888();
                surface_ = device->CreateSurface(desc);
            }
            int pitch = 0;
            if (surface_)
                if (auto* dst = static_cast<std::uint8_t*>(surface_->Lock(&pitch)))
                {
                    const std::uint8_t* src = source_->Pixels();
                    const int srcPitch = source_->Pitch();
                    const int cw = std::min(w, source_->Width()), ch = std::min(h, source_->Height());
                    for (int y = 0; y < ch; ++y)
                    {
                        auto* row =
                            reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * pitch);
                        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
                        for (int x = 0; x < cw; ++x)
                            row[x] = 0xFF000000u | (std::uint32_t{s[3 * x]} << 16) |
                                     (std::uint32_t{s[3 * x + 1]} << 8) | s[3 * x + 2];
                    }
                    surface_->Unlock();
                }
        }
    }
    Draw();
    return true;
}

void Video::Draw()
{
    if (!haveFrame_ || !surface_) return;
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!device) return;
    using gfx::RenderState;
    using gfx::StageState;
    HB_UI::Saved2DStates saved(*device, false);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0);
    device->SetTextureStageState(0, StageState::MinFilter, gfx::Filter::Point);
    device->SetTextureStageState(0, StageState::MagFilter, gfx::Filter::Point);
    device->SetRenderState(RenderState::ZWriteEnable, 0);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::CullMode, gfx::Cull::None);
    const float x0 = static_cast<float>(destRect_.left) - 0.5f, y0 = static_cast<float>(destRect_.top) - 0.5f;
    const float x1 = static_cast<float>(destRect_.right) - 0.5f,
                y1 = static_cast<float>(destRect_.bottom) - 0.5f;
    const std::uint32_t white = 0xFFFFFFFF;
    const HB_UI::Vertex2D v[4] = {{x0, y0, 0, 2, white, 0, 0},
                                  {x1, y0, 0, 2, white, 1, 0},
                                  {x0, y1, 0, 2, white, 0, 1},
                                  {x1, y1, 0, 2, white, 1, 1}};
    HB_UI::DrawQuad2D(*device, surface_.get(), v);
}

}  // namespace HB_Util
