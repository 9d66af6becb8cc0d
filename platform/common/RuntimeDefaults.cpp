// The defaults every runtime owns (Runtime.h): the built-in pictures and device services and the
// native overlay, each made on its first use.
#include "platform/common/BuiltInDeviceServices.h"
#include "platform/common/BuiltInPictures.h"
#include "platform/common/NativeOverlay.h"
#include "platform/runtime/Runtime.h"

namespace platform {

Runtime::Runtime() = default;
Runtime::~Runtime() = default;

PictureSource& Runtime::pictures() {
    if (!builtInPictures_) builtInPictures_ = std::make_unique<BuiltInPictures>();
    return *builtInPictures_;
}

DeviceServices& Runtime::deviceServices() {
    if (!builtInServices_) builtInServices_ = std::make_unique<BuiltInDeviceServices>();
    return *builtInServices_;
}

Overlay& Runtime::overlay() {
    return nativeOverlay();
}

NativeOverlay& Runtime::nativeOverlay() {
    if (!overlay_) {
        overlay_ = std::make_unique<NativeOverlay>();
        overlay_->attach(stage());
    }
    return *overlay_;
}

}  // namespace platform
