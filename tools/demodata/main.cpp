// Writes the self-made demo data set, in the game's own formats, under the folder given.
#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: demodata <output folder>\n");
        return 2;
    }
    std::filesystem::path root = argv[1];
    std::error_code ec;
    for (const char* folder : {"Data/Base", "Data/Music", "Data/Effects", "models/world", "menus/Fonts", "textures",
                               "game/battles", "game/save/custombattles", "game/save/operations",
                               "game/save/campaigns"})
    {
        std::filesystem::create_directories(root / folder, ec);
        if (ec)
        {
            std::fprintf(stderr, "demodata: cannot create %s: %s\n", (root / folder).c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::printf("demodata: folder tree written to %s\n", root.c_str());
    return 0;
}
