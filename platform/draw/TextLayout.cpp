/*
 * Splits text into lines and measures them, asking the caller's advance function for every width.
 * measureLines() goes through breakLines(), so measured and drawn text break alike when given the
 * same widths.
 */
#include "platform/draw/TextLayout.h"

#include <algorithm>

namespace draw {

std::vector<std::string> breakLines(const std::string& text, double width, bool wrap,
                                    const Advance& advance) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        const std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!wrap) {
            lines.push_back(para);
        } else {
            std::string line;
            size_t pos = 0;
            // The <= lets a trailing space produce one last empty word, which keeps that space on
            // the line. A leading space is dropped, because the line is still empty when the next
            // word comes.
            while (pos <= para.size()) {
                size_t sp = para.find(' ', pos);
                if (sp == std::string::npos) sp = para.size();
                const std::string word = para.substr(pos, sp - pos);
                const std::string candidate = line.empty() ? word : line + " " + word;
                // At 10 pixels a character and width 50, "aaa bb cc" gives "aaa" and "bb cc": the
                // first pair needs 60, the second exactly 50.
                if (!line.empty() && advance(candidate) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                pos = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        // After a final line feed this equals the text's length, and the next round adds an empty
        // line.
        start = nl + 1;
    }
    return lines;
}

TextMetrics measureLines(const std::string& text, double width, bool wrap, double ascent, double descent,
                         const Advance& advance) {
    const std::vector<std::string> lines = breakLines(text, width, wrap, advance);
    double widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, advance(l));
    return TextMetrics{.width = widest, .height = (ascent + descent) * lines.size(), .ascent = ascent};
}

double lineAnchor(TextAlign align, const Rect& box) {
    return align == TextAlign::Left     ? box.x
           : align == TextAlign::Centre ? box.x + box.width / 2
                                        : box.x + box.width;
}

}  // namespace draw
