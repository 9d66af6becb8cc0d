#pragma once
// The pictures shipped with the game (assets/NAME.svg). A runtime that has its own way to them (the web
// build's packaged files, a test double) implements PictureSource; every other runtime gets the
// built-in source, which looks for assets/ beside the binary (a build tree), then in
// <prefix>/share/wrenlow-snake/assets when the binary is <prefix>/bin/wrenlow-snake (an install).
// Nothing of the build machine's paths is baked in. Called from the one game thread.
#include <memory>
#include <string>

#include "platform/draw/Drawable.h"

namespace platform {

class Runtime;

class PictureSource {
  public:
    virtual ~PictureSource() = default;
    // The picture called `name` (no extension); null when it is missing or unreadable.
    virtual std::unique_ptr<draw::Drawable> picture(const std::string& name) = 0;
};

// The runtime's own source when it has one, else the built-in one (which lives for the process).
PictureSource& picturesOf(Runtime& runtime);

// The folder the built-in source reads: the first of the candidates above that exists, else "assets"
// relative to the working directory.
std::string assetsDirectory();

}  // namespace platform
