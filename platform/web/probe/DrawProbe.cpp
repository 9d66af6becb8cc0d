// The drawing probe of the web tests (tests/web/draw.test.mjs): draws known shapes, text and pictures
// through draw::Canvas and draw::SvgClip in the browser, reads pixels back and publishes what it found
// as JSON on window.zoziProbe; then shows two of the bitmaps through the GL renderer, where the test
// checks the screenshot. Built beside the game into build/web/probe/ with a page of its own.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/display/Image.h"
#include "platform/display/Renderer.h"
#include "platform/draw/Canvas.h"
#include "platform/draw/SvgClip.h"
#include "platform/web/WebRuntime.h"

namespace {

using nlohmann::json;

int alphaOf(uint32_t argb) {
    return static_cast<int>(argb >> 24);
}

int opaqueCount(const draw::Bitmap& b) {
    int n = 0;
    for (size_t i = 0; i < b.pixelCount(); ++i) n += alphaOf(b.data()[i]) > 0 ? 1 : 0;
    return n;
}

struct Probe {
    display::Renderer* renderer = nullptr;
    std::shared_ptr<draw::Bitmap> circle, picture;
    display::Texture circleTexture, pictureTexture;
    display::Image circleImage, pictureImage;
    json out;

    void run() {
        // A red disc: solid inside, soft at the edge, nothing outside.
        circle = std::make_shared<draw::Bitmap>(40, 40);
        {
            draw::Canvas c(*circle);
            c.fillCircle(20, 20, 10, draw::Paint::solid(0xFF0000));
        }
        out["circle"] = {{"centre", circle->getPixel32(20, 20)},
                         {"corner", circle->getPixel32(2, 2)},
                         {"edgeAlpha", alphaOf(circle->getPixel32(29, 20))},
                         {"outsideAlpha", alphaOf(circle->getPixel32(32, 20))}};

        // Pixels that were there before a canvas opened come back as they were.
        draw::Bitmap kept(4, 1);
        kept.setPixel32(0, 0, 0xFF123456);
        kept.setPixel32(1, 0, 0x80FF0000);
        { draw::Canvas c(kept); }
        out["kept"] = {kept.getPixel32(0, 0), kept.getPixel32(1, 0), kept.getPixel32(2, 0)};

        // A black-to-white gradient across 101 pixels, through a transform that moves it 10 right.
        draw::Bitmap grad(111, 4);
        {
            draw::Canvas c(grad);
            c.setTransform(draw::Matrix::translation(10, 0));
            c.fillRect({0, 0, 101, 4},
                       draw::Paint::linear({0, 0}, {101, 0}, {{0, 0x000000, 1}, {1, 0xFFFFFF, 1}}));
        }
        out["gradient"] = {grad.getPixel32(5, 1), grad.getPixel32(10, 1), grad.getPixel32(60, 1),
                           grad.getPixel32(110, 1)};

        // Text: the face metrics and ink of a line.
        const draw::TextMetrics arial = draw::Canvas::measureText("Wrenlow", "Arial", 20);
        const draw::TextMetrics verdana = draw::Canvas::measureText("Wrenlow", "Verdana Bold", 20);
        draw::Bitmap text(120, 30);
        {
            draw::Canvas c(text);
            c.drawText("Wrenlow", {.face = "Arial", .size = 20, .rgb = 0xFFFFFF}, 2, 2);
        }
        int inkTop = -1;
        for (int y = 0; y < text.height() && inkTop < 0; ++y)
            for (int x = 0; x < text.width(); ++x)
                if (alphaOf(text.getPixel32(x, y)) > 128) {
                    inkTop = y;
                    break;
                }
        out["text"] = {
            {"arial", {arial.width, arial.height, arial.ascent}},
            {"verdana", {verdana.width, verdana.height, verdana.ascent}},
            {"ink", opaqueCount(text)},
            {"inkTop", inkTop},
            {"wrapped",
             draw::Canvas::measureTextBox("one two three", {.size = 20}, 60, true).height / arial.height}};

        // A box blur spreads one white pixel over a 5 x 5 square.
        draw::Bitmap dot(21, 21);
        {
            draw::Canvas c(dot);
            c.fillRect({10, 10, 1, 1}, draw::Paint::solid(0xFFFFFF));
            c.blur(5, 5, 1);
        }
        out["blur"] = {alphaOf(dot.getPixel32(10, 10)), alphaOf(dot.getPixel32(12, 12)),
                       alphaOf(dot.getPixel32(13, 10))};

        // A shipped picture, drawn at a quarter of its size; a missing one is no picture.
        auto svg = draw::SvgClip::fromFile("assets/SinglePlayerBtn.svg");
        out["missingPicture"] = draw::SvgClip::fromFile("assets/NoSuchPicture.svg") == nullptr;
        out["badPicture"] = draw::SvgClip::fromData("<html></html>") == nullptr;
        if (svg) {
            const auto b = *svg->bounds();
            picture = std::make_shared<draw::Bitmap>(static_cast<int>(b.width / 4) + 2,
                                                     static_cast<int>(b.height / 4) + 2);
            {
                draw::Canvas c(*picture);
                c.drawClip(*svg,
                           draw::Matrix::translation(-b.x, -b.y).then(draw::Matrix::scaling(0.25, 0.25)));
            }
            out["picture"] = {{"bounds", {b.x, b.y, b.width, b.height}},
                              {"ink", opaqueCount(*picture)},
                              {"pixels", picture->pixelCount()}};
        }

        // A bitmap drawn at half opacity and twice the size.
        draw::Bitmap big(80, 80);
        {
            draw::Canvas c(big);
            c.drawBitmap(*circle, draw::Matrix::scaling(2, 2), 0.5);
        }
        out["drawBitmap"] = {alphaOf(big.getPixel32(40, 40)), alphaOf(big.getPixel32(40, 62))};

        // Through the GL renderer: the disc at 4 times its size at the top left, the picture beside it.
        circleTexture = renderer->createTexture(circle, {.mipmaps = false});
        circleImage.texture = circleTexture.whole();
        circleImage.scaleX = circleImage.scaleY = 4;
        renderer->root().addChild(&circleImage);
        if (picture) {
            pictureTexture = renderer->createTexture(picture, {.mipmaps = false});
            pictureImage.texture = pictureTexture.whole();
            pictureImage.x = 200;
            renderer->root().addChild(&pictureImage);
        }
        renderer->start();

        const std::string text_ = out.dump();
        EM_ASM({ window.zoziProbe = JSON.parse(UTF8ToString($0)); }, text_.c_str());
    }
};

}  // namespace

int main() {
    try {
        auto* runtime = new platform::web::WebRuntime();
        auto* probe = new Probe();
        probe->renderer = &runtime->createRenderer({.viewportWidth = 800, .viewportHeight = 400});
        probe->renderer->clearColor = 0x000040;
        probe->renderer->addRootCreatedListener([probe] { probe->run(); });
        runtime->run({});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "draw-probe: %s\n", e.what());
        return 1;
    }
}
