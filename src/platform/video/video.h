#pragma once
// Video files decoded into RGB frames, with their sound mixed into the audio
// layer's output (the mixer must be open before Open for the sound to play;
// a video never opens an audio device of its own). The caller owns the pacing: it asks for the next frame
// when one is due and draws the frame itself.
//
// Only AVI files on the local disk are read (no other container, no
// playlist, no protocol but a plain file), and no picture larger than 2048
// pixels on a side, whether the header or the stream itself announces it.
//
// Errors: Open returns null (with `error` set) for a file that is missing, is
// not such an AVI, announces a larger picture or has no decodable video
// stream; NextFrame returns false at the end of the video stream, on a decode
// error or at a larger picture, after which the player is finished and its
// sound stopped. A file without usable sound plays silently. Every call does
// a bounded amount of work: Open probes at most 1 MiB and 2 s of the file,
// and a file that yields no frame within a fixed number of packets counts as
// ended. Main thread only, but for LoadDecoder and DecoderLoadDone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace video
{

struct PlayerOptions
{
    // A larger video is shrunk (aspect kept) to fit inside this size.
    int maxWidth = 1024, maxHeight = 768;
    // Mix the sound into the open mixer's output; false decodes and drops it.
    bool playSound = true;
};

// Loads the decoder libraries ahead of the first Open, which otherwise loads
// them itself (a good part of a second on a busy machine). Any thread, any
// number of times: the first call does the work, and an Open meanwhile waits
// for it. False when they cannot be loaded.
bool LoadDecoder();
// True once loading the decoder libraries has come to its end, whether they
// loaded or not: an Open then no longer waits for it. Never waits; any thread.
bool DecoderLoadDone();

class Player
{
public:
    static std::unique_ptr<Player> Open(const std::filesystem::path& file, const PlayerOptions& options = {},
                                        std::string* error = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The size of the frames handed out (after any shrinking).
    int Width() const;
    int Height() const;
    // Time per frame in 100-ns units, always above 0 (a stream of unknown or
    // variable rate uses its average rate, else 1/25 s).
    std::int64_t FrameTime() const;

    // Decodes the next frame into Pixels(). False at the end or on error.
    bool NextFrame();
    bool Finished() const;
    // The latest frame: Height() rows of Width() RGB triples, top row first,
    // rows Pitch() bytes apart. Valid until the next NextFrame or the player's end.
    const std::uint8_t* Pixels() const;
    int Pitch() const;
    int FramesDecoded() const;
    // Stops the sound at once (the player keeps its picture).
    void StopSound();
    // Sound samples (stereo pairs at the output rate, 44,100 Hz without a
    // mixer) decoded so far.
    std::int64_t SoundFramesQueued() const;

    struct Impl;

private:
    explicit Player(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace video
