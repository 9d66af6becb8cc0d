#pragma once
// The built-in picture source (Pictures.h): assets/NAME.svg in the folder assetsDirectory() finds.
#include "platform/runtime/Pictures.h"

namespace platform {

class BuiltInPictures final : public PictureSource {
  public:
    std::unique_ptr<draw::Drawable> picture(const std::string& name) override;
};

}  // namespace platform
