#pragma once
// PNG files for screenshots and golden images.
#include <optional>
#include <string>

#include "platform/draw/Bitmap.h"

namespace draw {

bool writePng(const Bitmap& bitmap, const std::string& path);  // false when the file cannot be written
std::optional<Bitmap> readPng(const std::string& path);        // nullopt when missing or unreadable

}  // namespace draw
