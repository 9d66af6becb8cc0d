/*
 * Turns a face name into a Cairo font face by way of fontconfig and remembers the result. A few
 * names map to a fixed family and weight; others are handed to fontconfig as they are. Text
 * options are set separately, on each context.
 */
#include "platform/draw/cairo/FontFaces.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>

namespace draw {
namespace {

struct StandIn {
    const char* family;
    int weight;
};

// The faces the game asks for by their original names, and what stands in for them here.
StandIn standInFor(const std::string& name) {
    if (name == "Arial") return {"Liberation Sans", FC_WEIGHT_REGULAR};
    if (name == "Arial Bold") return {"Liberation Sans", FC_WEIGHT_BOLD};
    if (name == "Verdana") return {"DejaVu Sans", FC_WEIGHT_REGULAR};
    if (name == "Verdana Bold") return {"DejaVu Sans", FC_WEIGHT_BOLD};
    // A null family tells load() to parse the name itself as a fontconfig pattern.
    return {nullptr, FC_WEIGHT_REGULAR};
}

// Owns one reference to each face and gives it up in the destructor.
class FaceCache {
  public:
    ~FaceCache() {
        for (auto& [name, face] : faces_) cairo_font_face_destroy(face);
    }
    cairo_font_face_t* get(const std::string& name) {
        auto it = faces_.find(name);
        if (it != faces_.end()) return it->second;
        cairo_font_face_t* face = load(name);
        faces_.emplace(name, face);
        return face;
    }

  private:
    static cairo_font_face_t* load(const std::string& name) {
        const StandIn choice = standInFor(name);
        FcPattern* pattern =
            choice.family ? FcPatternCreate() : FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
        if (choice.family) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(choice.family));
            FcPatternAddInteger(pattern, FC_WEIGHT, choice.weight);
        }
        // Both substitutions have to run before the match: they fill in the configured aliases and
        // the default values it relies on.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        // The built-in face keeps the result usable when fontconfig finds nothing.
        if (!match)
            return cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                              CAIRO_FONT_WEIGHT_NORMAL);
        // The system's hinting settings must not change our glyphs from one machine to the next.
        FcPatternDel(match, FC_HINTING);
        // Added values go behind existing ones and the first one counts, hence the delete before
        // each add.
        FcPatternAddBool(match, FC_HINTING, FcFalse);
        FcPatternDel(match, FC_ANTIALIAS);
        FcPatternAddBool(match, FC_ANTIALIAS, FcTrue);
        cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
        return face;
    }

    std::map<std::string, cairo_font_face_t*> faces_;
};

}  // namespace

// The cache is built on the first call. The face stays the cache's, so callers must not destroy
// it.
cairo_font_face_t* fontFace(const std::string& name) {
    static FaceCache cache;
    return cache.get(name);
}

void applyTextOptions(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Advances are not rounded to whole pixels: 6.4 stays 6.4, so widths grow evenly with size.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    // The context has taken its own copy of the options.
    cairo_font_options_destroy(options);
}

}  // namespace draw
