// Writes the self-made demo data set, in the game's own formats, under the folder given.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Net/class_registration.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_effects.h"
#include "demodata/demo_models.h"
#include "demodata/demo_scenarios.h"
#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "demodata/interface_art.h"
#include "demodata/sounds.h"
#include "demodata/videos.h"
#include "demodata/world_pictures.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: demodata <output folder>\n");
        return 2;
    }
    // The pictures play battles, whose turn engine streams the game's classes.
    HB_Net::RegisterCommonClasses();
    std::filesystem::path root = argv[1];
    std::error_code ec;
    for (const char* folder : {"Data/Base", "Data/Music", "Data/Effects", "models/world", "menus/Fonts",
                               "textures", "game/battles", "game/operations", "game/campaigns", "game/Basic",
                               "game/save/custombattles", "game/save/operations", "game/save/campaigns"})
    {
        std::filesystem::create_directories(root / folder, ec);
        if (ec)
        {
            std::fprintf(stderr, "demodata: cannot create %s: %s\n", (root / folder).c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    if (!WriteDemoDataBases(root))
    {
        std::fprintf(stderr, "demodata: cannot write the data bases under %s\n", root.c_str());
        return 1;
    }
    if (!demodata::WriteDemoScenarios(root))
    {
        std::fprintf(stderr, "demodata: cannot write the scenarios under %s\n", root.c_str());
        return 1;
    }
    {
        const std::string manifest = DemoDataBasesManifest() + demodata::DemoScenariosManifest();
        std::ofstream out(root / "demodata_manifest.txt", std::ios::binary | std::ios::trunc);
        out.write(manifest.data(), static_cast<std::streamsize>(manifest.size()));
        out.close();
        if (!out)
        {
            std::fprintf(stderr, "demodata: cannot write the manifest under %s\n", root.c_str());
            return 1;
        }
    }
    if (!demodata::WriteDemoModels(root))
    {
        std::fprintf(stderr, "demodata: cannot write the models under %s\n", root.c_str());
        return 1;
    }
    if (!demodata::WriteDemoWorlds(root))
    {
        std::fprintf(stderr, "demodata: cannot write the world files under %s\n", root.c_str());
        return 1;
    }
    if (!demodata::WriteDemoScenery(root))
    {
        std::fprintf(stderr, "demodata: cannot write the scenery models under %s\n", root.c_str());
        return 1;
    }
    if (!demodata::WriteDemoSounds(root))
    {
        std::fprintf(stderr, "demodata: cannot write the sounds under %s\n", root.c_str());
        return 1;
    }
    if (!demodata::WriteDemoInterface(root))
    {
        std::fprintf(stderr, "demodata: cannot write the interface art under %s\n", root.c_str());
        return 1;
    }
    if (!demodata::WriteDemoWorldPictures(root))
    {
        std::fprintf(stderr, "demodata: cannot draw the pictures of the worlds under %s\n", root.c_str());
        return 1;
    }
    if (!demodata::WriteDemoEffects(root))
    {
        std::fprintf(stderr, "demodata: cannot write the effect textures under %s\n", root.c_str());
        return 1;
    }
    {
        // The options' low texture detail searches "textureslr\\": the same pictures, so a
        // player who chooses it still sees uniforms, leaves and markers.
        std::filesystem::remove_all(root / "textureslr", ec);
        std::filesystem::copy(root / "textures", root / "textureslr",
                              std::filesystem::copy_options::recursive, ec);
        if (ec)
        {
            std::fprintf(stderr, "demodata: cannot write the low-detail textures under %s: %s\n",
                         root.c_str(), ec.message().c_str());
            return 1;
        }
    }
    if (!demodata::WriteDemoVideos(root) || !demodata::WriteDemoResultVideos(root))
    {
        std::fprintf(stderr, "demodata: cannot write the videos under %s\n", root.c_str());
        return 1;
    }
    std::printf("demodata: data set written to %s\n", root.c_str());
    return 0;
}
