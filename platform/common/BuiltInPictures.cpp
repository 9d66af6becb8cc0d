/*
 * Locates the assets folder from the running executable's path and loads pictures from it by name,
 * looking the folder up again for each picture.
 */
#include "platform/common/BuiltInPictures.h"

#include <filesystem>
#include <vector>

#include "platform/draw/SvgClip.h"

namespace platform {
namespace {

std::vector<std::filesystem::path> candidates() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto dir = exe.parent_path();
    return {dir / "assets", dir.parent_path() / "share" / "wrenlow-snake" / "assets"};
}

}  // namespace

std::string assetsDirectory() {
    for (const auto& dir : candidates()) {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) return dir.string();
    }
    // Reached when the executable's link cannot be read or neither candidate is a directory; this
    // path depends on the working directory.
    return "assets";
}

std::unique_ptr<draw::Drawable> BuiltInPictures::picture(const std::string& name) {
    return draw::SvgClip::fromFile(assetsDirectory() + "/" + name + ".svg");
}

}  // namespace platform
