#include "platform/runtime/Pictures.h"

#include <filesystem>
#include <vector>

#include "platform/draw/SvgClip.h"
#include "platform/runtime/Runtime.h"

namespace platform {
namespace {

std::vector<std::filesystem::path> candidates() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto dir = exe.parent_path();
    return {dir / "assets", dir.parent_path() / "share" / "wrenlow-snake" / "assets"};
}

class AssetFolder final : public PictureSource {
  public:
    std::unique_ptr<draw::Drawable> picture(const std::string& name) override {
        return draw::SvgClip::fromFile(assetsDirectory() + "/" + name + ".svg");
    }
};

}  // namespace

std::string assetsDirectory() {
    for (const auto& dir : candidates()) {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) return dir.string();
    }
    return "assets";
}

PictureSource& picturesOf(Runtime& runtime) {
    if (auto* own = dynamic_cast<PictureSource*>(&runtime)) return *own;
    static AssetFolder folder;
    return folder;
}

}  // namespace platform
