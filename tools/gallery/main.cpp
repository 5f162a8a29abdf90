// Starts the program headless in a demo data folder, walks through every
// screen, pop-up and a battle, and writes one PNG picture per stop.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Net/class_registration.h"
#include "gallery/screen_tour.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/image.h"

// Turns each finished frame of the screen tour into a file named after its stop. The paths,
// environment and working folder are settled first, because RunScreenTour starts the program
// itself and reports back only through the callback. Exit code 2 means wrong usage, 1 a failed
// setup, tour or picture.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: gallery <demo data folder> <picture folder>\n");
        return 2;
    }
    HB_Net::RegisterCommonClasses();
    std::error_code ec;
    // Made absolute before the working folder changes below; a relative picture folder would
    // otherwise resolve inside the demo data.
    const std::filesystem::path data = std::filesystem::absolute(argv[1], ec);
    const std::filesystem::path out = std::filesystem::absolute(argv[2], ec);
    std::filesystem::create_directories(out, ec);
    if (ec || !std::filesystem::is_directory(data / "Data"))
    {
        std::fprintf(stderr, "gallery: %s holds no demo data set (write one with demodata)\n", argv[1]);
        return 1;
    }
    // Headless unless told otherwise, and never the player's own settings.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The final 0 keeps a value already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("HALBRINTH_SETTINGS", (data / "gallery_install.ini").c_str(), 0);
    std::filesystem::current_path(data, ec);
    if (ec)
    {
        std::fprintf(stderr, "gallery: cannot enter %s: %s\n", data.c_str(), ec.message().c_str());
        return 1;
    }

    int written = 0;
    bool failed = false;
    gallery::TourCallbacks callbacks;
    callbacks.afterFrame = [&](const std::string& stop)
    {
        gfx::Image frame;
        const std::filesystem::path file = out / (stop + ".png");
        // The order matters: the device must exist before it is read, and the frame is filled
        // before it is encoded.
        if (!kit::GetDevice() || !kit::GetDevice()->ReadBack(frame) || !kit::WritePng(file, frame))
        {
            std::fprintf(stderr, "gallery: cannot write %s\n", file.c_str());
            // The tour carries on, so one lost picture costs only itself, yet the exit code still
            // becomes 1.
            failed = true;
            return;
        }
        ++written;
    };
    std::string error;
    const bool ok = gallery::RunScreenTour(callbacks, error);
    std::printf("gallery: %d pictures written to %s\n", written, out.c_str());
    if (!ok) std::fprintf(stderr, "gallery: %s\n", error.c_str());
    return ok && !failed ? 0 : 1;
}
