// The settings store "WrenlowSnake": getSo, setSo and the delayed flush. Every value is text. A store
// that is missing or fails never reaches the player: reads give "", writes are dropped, and a failed
// flush keeps the writes pending for the next try.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/core/TextNumbers.h"

namespace zozi {

// ---- numbers as text ----

std::string numberToText(Number x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0) return "0";

    // Shortest digits that read back exactly.
    char buf[40];
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, x);
        if (std::strtod(buf, nullptr) == x) break;
    }
    // buf is "[-]d.ddde[+-]xx": split into sign, digits and exponent.
    std::string s(buf);
    std::string sign;
    if (s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    const auto epos = s.find('e');
    const int e = std::atoi(s.c_str() + epos + 1);
    std::string digits;
    for (size_t i = 0; i < epos; ++i)
        if (s[i] != '.') digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const int k = static_cast<int>(digits.size());
    const int n = e + 1;  // x = 0.digits * 10^n
    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(-n, '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return sign + out;
}

bool readOwnNumber(const std::string& text, Number& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const Number v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    if (numberToText(v) != text) return false;
    out = v;
    return true;
}

Int MyZoziPutta::controlModeFromText(const std::string& text, Int fallback) {
    Number v = 0;
    if (!readOwnNumber(text, v) || !(v >= 1 && v <= 3)) return fallback;  // NaN fails too
    return static_cast<Int>(v);  // a fraction keeps its whole part: "2.5" is mode 2
}

// ---- the store ----

std::string MyZoziPutta::getSo(const std::string& key) {
    if (!sso) return "";
    try {
        const auto v = sso->get(key);
        if (!v) return "";
        if (const auto* s = std::get_if<std::string>(&*v)) return *s;
        if (const auto* d = std::get_if<double>(&*v))
            return (*d == 0 || std::isnan(*d)) ? "" : numberToText(*d);
        if (const auto* b = std::get_if<bool>(&*v)) return *b ? "true" : "";
        if (const auto* t = std::get_if<platform::Date>(&*v)) return numberToText(t->epochMs);
    } catch (...) {
    }
    return "";
}

void MyZoziPutta::setSo(const std::string& key, const std::string& value) {
    if (!sso) return;
    try {
        sso->set(key, value);
        if (sso_lsmtm == -1) sso_lsmtm = stg.clock().nowMs() - paused_ms;
    } catch (...) {
    }
}

bool MyZoziPutta::flushPendingSettings() {
    if (sso_lsmtm == -1 || !sso) return true;
    bool ok = false;
    try {
        ok = sso->flush();
    } catch (...) {
        ok = false;
    }
    if (ok) sso_lsmtm = -1;
    return ok;
}

// Writes are batched: the disk sees them once the oldest is over a second old. A flush that fails
// keeps the writes pending and tries again one period later, so a broken disk costs one attempt a
// second, never the frame.
void MyZoziPutta::flushSettings() {
    if (sso_lsmtm == -1 || ctm - sso_lsmtm <= 1000) return;
    if (!flushPendingSettings()) sso_lsmtm = ctm;
}

}  // namespace zozi
