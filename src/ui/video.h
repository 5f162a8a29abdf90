#pragma once
// One playing video, drawn at its own size in the middle of the 1024 x 768
// screen, its sound playing by itself. The owning screen paces it: Open when
// it loads, AddTime with each tick's length from its Update, Update from its
// Render after the background, and release at unload or once Update returned
// false. The clock counts 100-ns units; a frame is presented each time the
// clock exceeds the frame time.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/surface.h"
#include "ui/bitmap.h"
#include "util/object.h"

namespace HB_Util
{

// Where the frames come from: the FFmpeg player, or a test's fake.
class VideoSource
{
public:
    virtual ~VideoSource() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual std::int64_t FrameTime() const = 0;  // 100-ns units
    // The next frame: false at the end or on error.
    virtual bool NextFrame() = 0;
    // RGB triples, top row first.
    virtual const std::uint8_t* Pixels() const = 0;
    virtual int Pitch() const = 0;
    virtual void Stop() = 0;
};

class Video : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    ~Video() override;

    // Opens GetVideoFolder() + name and starts it. Null when the file is
    // missing or cannot be played, with the reason in `error` when given.
    // The caller takes the first reference.
    static Video* Open(const std::string& name, std::string* error = nullptr);
    // A video over a source of the caller's (tests). Null for a null source or
    // one of no size.
    static Video* FromSource(std::unique_ptr<VideoSource> source);
    // Loads the decoder's libraries ahead of the first Open (any thread; an
    // Open meanwhile waits for them). False when they cannot be loaded.
    static bool LoadDecoder();
    // Open that does not wait for the decoder's libraries while they are not
    // loaded yet (LoadDecoder loads them on another thread): the video then
    // comes back opening (no frames yet; Update draws nothing) and Settle
    // opens it later. Null for a missing file, as Open; null at once for any
    // other failure only when the libraries were already loaded.
    static Video* OpenWhenReady(const std::string& name);
    // Finishes the opening of a video from OpenWhenReady: now when the
    // libraries are loaded or `wait` is set (waiting for them), else later.
    // False when the video cannot be played, which stays so; true for a video
    // that is open or still opening. Main thread only.
    bool Settle(bool wait);
    bool Opening() const { return !opening_.empty(); }
    // Whether the decoder's libraries are loaded, as OpenWhenReady and Settle
    // ask it (tests replace it). Returns the query it replaces.
    using DecoderReadyQuery = bool (*)();
    static DecoderReadyQuery SetDecoderReadyQuery(DecoderReadyQuery query);

    // Adds whole milliseconds of the seconds given; always true.
    bool AddTime(float seconds);
    // Presents the frames that are due and draws the latest one. False once
    // the video has ended (the stream and its sound are then stopped).
    bool Update();

    // Where the frames go: centred, never scaled, inside 1024 x 768.
    const Rect& DestRect() const { return destRect_; }
    std::int64_t clock = 0;
    std::int64_t frameTime = 0;
    int FramesPresented() const { return presented_; }

private:
    Video() = default;
    void Draw();
    void TakeSource(std::unique_ptr<VideoSource> source);

    std::unique_ptr<VideoSource> source_;
    Rect destRect_;
    gfx::SurfacePtr surface_;
    bool haveFrame_ = false;
    bool ended_ = false;
    bool failed_ = false;
    int presented_ = 0;
    std::string opening_;  // the file still to open (OpenWhenReady)
};

// The video rectangle on a screen of sw x sh: centred, right and bottom one
// further for an odd size, clipped to the screen.
Rect VideoRectangle(std::uint32_t sw, std::uint32_t sh, std::uint32_t vw, std::uint32_t vh);

}  // namespace HB_Util
