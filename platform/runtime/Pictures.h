#pragma once
// The pictures shipped with the game (assets/NAME.svg), as Runtime::pictures() hands them out. A
// runtime that has its own way to them (a test double) overrides it; every other runtime has the
// built-in source (platform/common/BuiltInPictures.h), which looks for assets/ beside the binary (a
// build tree), then in <prefix>/share/wrenlow-snake/assets when the binary is
// <prefix>/bin/wrenlow-snake (an install). Nothing of the build machine's paths is baked in. Called
// from the one game thread.
#include <memory>
#include <string>

#include "platform/draw/Drawable.h"

namespace platform {

class PictureSource {
  public:
    virtual ~PictureSource() = default;
    // The picture called `name` (no extension); null when it is missing or unreadable.
    virtual std::unique_ptr<draw::Drawable> picture(const std::string& name) = 0;
};

// The folder the built-in source reads: the first of the candidates above that exists, else "assets"
// relative to the working directory.
std::string assetsDirectory();

}  // namespace platform
