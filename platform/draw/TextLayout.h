#pragma once
// Laying text out in a box, the same for every drawing backend: the backend only says how wide a string
// is in the face at hand (`Advance`, in pixels; called with the face already chosen).
#include <functional>
#include <string>
#include <vector>

#include "platform/draw/Canvas.h"

namespace draw {

using Advance = std::function<double(const std::string&)>;

// The lines of `text`: one per line feed, and when `wrap` is set each of those broken greedily at spaces
// so a line fits `width`. A word wider than `width` gets a line of its own; an empty text is one empty
// line.
std::vector<std::string> breakLines(const std::string& text, double width, bool wrap, const Advance& advance);

// What `breakLines` lays out, in a face with this ascent and descent: the widest line's advance, and
// the line height (ascent + descent) times the number of lines.
TextMetrics measureLines(const std::string& text, double width, bool wrap, double ascent, double descent,
                         const Advance& advance);

// Where a line of `box` is anchored for `align`: its left edge, centre or right edge.
double lineAnchor(TextAlign align, const Rect& box);

}  // namespace draw
