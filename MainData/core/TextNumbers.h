#pragma once
// Numbers as the settings store keeps them: text. The game accepts a stored number only when the text
// is exactly the decimal form the game itself would write for that number ("3", "2.5"), so "03",
// " 3", "3.0" or "3e0" are refused.
#include <string>

#include "world/Records.h"

namespace zozi {

// The game's text form of a number: the shortest digits that read back exactly, plain decimal from
// 1e-6 up to below 1e21, exponent form ("1e+21", "1.5e-7") outside; "NaN", "Infinity", "-Infinity";
// "0" for both zeros.
std::string numberToText(Number x);

// True when `text` reads as a number whose text form is `text` itself; the number goes to `out`.
bool readOwnNumber(const std::string& text, Number& out);

}  // namespace zozi
