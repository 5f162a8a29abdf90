#include "ui/interface_controller.h"

namespace
{
std::string& VideoFolder()
{
    static std::string folder = "Videos\\";
    return folder;
}
}  // namespace

void SetVideoFolder(const std::string& folder)
{
    VideoFolder() = folder;
}

const std::string& GetVideoFolder()
{
    return VideoFolder();
}
