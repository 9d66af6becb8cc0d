#pragma once
// DEV ONLY stand-in.
#include "platform/display/DisplayObject.h"
namespace display {
class Image : public DisplayObject {};
class QuadBatch : public DisplayObject {
public:
    void reset() { quads = 0; }
    void addImage(const Image&) { ++quads; }
    int quads = 0;
};
}
