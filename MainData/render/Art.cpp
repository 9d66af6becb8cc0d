// The game's own art: every texture handed to the atlas at start-up, in its fixed order, and the
// images made from them once the atlas is finished.
#include <cmath>
#include <stdexcept>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/render/ArtPixels.h"
#include "platform/draw/DrawJobs.h"
#include "platform/runtime/Pictures.h"

namespace zozi {
namespace {

std::unique_ptr<draw::Drawable> needPicture(platform::PictureSource& source, const char* name) {
    auto picture = source.picture(name);
    // The game cannot show its screens without its pictures: an incomplete installation stops here,
    // with the name of what is missing, rather than drawing from nothing.
    if (!picture)
        throw std::runtime_error(std::string("missing picture '") + name + "' (looked in " +
                                 platform::assetsDirectory() + ")");
    return picture;
}

uint32_t colourOf(const MyZoziPutta& c, size_t i) {
    return static_cast<uint32_t>(c.rrs[i] * 65536 + c.ggs[i] * 256 + c.bbs[i]);
}

}  // namespace

void MyZoziPutta::drawArt() {
    generateTextures();
    buildGlyphs();
}

void MyZoziPutta::generateTextures() {
    platform::PictureSource& pictures = stg.pictures();
    const auto logo = needPicture(pictures, "TitleLogo");
    const auto changeskin = needPicture(pictures, "SelectSnakeBtn");
    const auto playonline = needPicture(pictures, "MultiplayerBtn");
    const auto playoffline = needPicture(pictures, "SinglePlayerBtn");
    const auto settings = needPicture(pictures, "settingsBtn");
    const auto arrowMode = needPicture(pictures, "Select_arrowBtn");
    const auto joystickMode = needPicture(pictures, "Select_joystickBtn");
    const auto background = needPicture(pictures, "BackGroundImg");
    const auto boost = needPicture(pictures, "PowerBtn");

    // The pictures are slow to rasterize and independent of each other: they are drawn side by side,
    // then prepared in the fixed order below.
    draw::Bitmap logoBm, changeskinBm, playonlineBm, playofflineBm, settingsBm, sfaBm, sfjBm, bgpBm, boostBm;
    std::vector<std::array<draw::Bitmap, art::kShades>> bodies;
    // The settings picture, small and blurred, is drawn here on the game's thread first: the first blur
    // starts the SVG library's own pool of threads, which must not be started from a job's thread
    // that then ends (the sanitizer builds' leak check fails at exit when it is).
    settingsBm = art::settingsPicture(*settings);
    draw::DrawJobs jobs;
    // Longest first.
    jobs.add([&] { logoBm = art::clipBitmap(*logo, 0.9); });
    jobs.add([&] { sfjBm = art::controlModePicture(*joystickMode, 1, 56); });
    jobs.add([&] { bgpBm = art::backgroundTile(*background); });
    jobs.add([&] { sfaBm = art::controlModePicture(*arrowMode, 0.85, 56); });
    jobs.add([&] { playofflineBm = art::clipBitmap(*playoffline, 0.35); });
    jobs.add([&] { playonlineBm = art::clipBitmap(*playonline, 0.4); });
    jobs.add([&] { changeskinBm = art::clipBitmap(*changeskin, 1); });
    jobs.add([&] { boostBm = art::boostPicture(*boost); });
    jobs.add([&] { bodies = art::bodyDiscs(rrs, ggs, bbs); });

    jobs.wait();

    logo_t = prepareTexture(std::move(logoBm));
    changeskin_t = prepareTexture(std::move(changeskinBm));
    playonline_t = prepareTexture(std::move(playonlineBm));
    playoffline_t = prepareTexture(std::move(playofflineBm));

    settings_t = prepareTexture(std::move(settingsBm));
    sbg_t = prepareTexture(draw::Bitmap(32, 32, 0xFF201838));
    sbg_t->inset = 4;
    art::drawCaption(sfaBm, "Arrow Control", 35);
    sfa_t = prepareTexture(std::move(sfaBm), 1);
    art::drawCaption(sfjBm, "Joystick Control", 45);
    sfj_t = prepareTexture(std::move(sfjBm), 1);
    arrow_t = prepareTexture(art::fingerArrow());
    next_t = prepareTexture(art::nextTriangle());
    lbg_t = prepareTexture(art::menuBackdrop());
    lbg_t->inset = 1;
    border_t = prepareTexture(draw::Bitmap(64, 16, 0xFF440000));
    border_t->inset = 2;
    ksmc_t = prepareTexture(art::shadowRing());

    kmc_ts.assign(28, {});
    kmc_add_ts.assign(28, nullptr);
    for (size_t c = 0; c < 28; ++c) {
        for (int s = 0; s < art::kShades; ++s) {
            // The glow disc is the darkest shade with a margin; copy it out before the disc goes.
            if (s == art::kShades - 1) {
                draw::Bitmap glow = art::glowDisc(bodies[c][s]);
                kmc_ts[c].push_back(prepareTexture(std::move(bodies[c][s])));
                kmc_add_ts[c] = prepareTexture(std::move(glow));
            } else {
                kmc_ts[c].push_back(prepareTexture(std::move(bodies[c][s])));
            }
        }
    }

    eye_t = prepareTexture(art::disc(32, 16, 16, 16, 0xFFFFFF));
    bgw = art::kBackgroundPeriodX;
    bgh = art::kBackgroundPeriodY;
    bgw2 = std::trunc(bgw / 2);
    bgh2 = std::trunc(bgh / 2);
    bgp_t = prepareTexture(std::move(bgpBm));
    bgp_t->inset = 1;

    std::vector<MyZoziRangudi> sets;
    for (size_t c = 0; c < 28; ++c) {
        MyZoziRangudi set;
        set.cs = static_cast<Int>(colourOf(*this, c));
        set.textures.push_back(prepareTexture(art::foodDisc(colourOf(*this, c))));
        set.fws = {70};
        set.fhs = {70};
        set.fw2s = {35};
        set.fh2s = {35};
        sets.push_back(std::move(set));
    }
    // Drawn again for a lost context, only the pixels are wanted: the sets keep their images.
    if (!redrawing_sheets) per_color_imgs = std::move(sets);

    boost_t = prepareTexture(std::move(boostBm));
    joystick_bg_t = prepareTexture(art::disc(168, 84, 84, 64, 0x808080));
    joystick_t = prepareTexture(art::disc(128, 64, 64, 48, 0xFFFFFF));
    myloc_t = prepareTexture(art::disc(10, 5, 5, 3, 0xFFFFFF));
}

namespace {

// Where an image's pivot sits, as a fraction of its size.
struct Pivot {
    double fx, fy;
};
constexpr Pivot kCentre{0.5, 0.5}, kTopLeft{0, 0}, kBottomCentre{0.5, 1};

}  // namespace

void MyZoziPutta::createSettingsPanelImages() {
    if (sbg_ii) return;
    auto make = [this](const TextureEntryPtr& t, Pivot p) {
        auto im = std::make_unique<display::Image>(*t->texture);
        im->pivotX = im->width() * p.fx;
        im->pivotY = im->height() * p.fy;
        display::Image* raw = im.get();
        art_objects.push_back(std::move(im));
        return raw;
    };
    sbg_ii = make(sbg_t, kTopLeft);
    sfa_ii = make(sfa_t, kBottomCentre);
    sfa_ii->scaleX = sfa_ii->scaleY = 0.4;
    sfa_ii->x = -180;
    sfa_ii->y = 50;
    sfa_ii->alpha = control_mode == 2 ? 1 : 0.3;
    sfj_ii = make(sfj_t, kBottomCentre);
    sfj_ii->scaleX = sfj_ii->scaleY = 0.34;
    sfj_ii->x = 180;
    sfj_ii->y = 50;
    sfj_ii->alpha = control_mode == 3 ? 1 : 0.3;
    // Beneath whatever the panel puts on top of them.
    settings_layer->addChildAt(sbg_ii, 0);
    settings_layer->addChildAt(sfa_ii, 1);
    settings_layer->addChildAt(sfj_ii, 2);
}

void MyZoziPutta::createImages() {
    auto make = [this](const TextureEntryPtr& t, Pivot p,
                       display::BlendMode blend = display::BlendMode::Normal) {
        auto im = std::make_unique<display::Image>(*t->texture);
        im->pivotX = im->width() * p.fx;
        im->pivotY = im->height() * p.fy;
        im->blendMode = blend;
        display::Image* raw = im.get();
        art_objects.push_back(std::move(im));
        return raw;
    };
    auto batch = [this] {
        auto b = std::make_unique<display::QuadBatch>();
        display::QuadBatch* raw = b.get();
        art_objects.push_back(std::move(b));
        return raw;
    };
    constexpr auto additive = display::BlendMode::Additive;

    createSettingsPanelImages();

    // The finger arrow turns about a point on its left edge, 15 pixels behind its tail.
    arrow_ii = make(arrow_t, kCentre);
    arrow_ii->pivotX = 1;
    arrow_add_ii = make(arrow_t, kCentre, additive);
    arrow_add_ii->pivotX = 1;

    for (MyZoziRangudi& set : per_color_imgs) {
        set.imgs.clear();
        for (size_t v = 0; v < set.textures.size(); ++v) {
            display::Image* im = make(set.textures[v], kTopLeft, additive);
            im->pivotX = set.fw2s[v];
            im->pivotY = set.fh2s[v];
            set.imgs.push_back(im);
        }
    }
    // The world picks a pellet's image variant among these.
    food_image_counts.clear();
    for (const MyZoziRangudi& set : per_color_imgs)
        food_image_counts.push_back(static_cast<Int>(set.imgs.size()));

    lbg_ii = make(lbg_t, kTopLeft);
    bgp_tex = *bgp_t->texture;  // the background grid's tiles, laid out by the renderer
    border_ii = make(border_t, {0, 0.5});
    eye_ii = make(eye_t, kCentre);
    ksmc_ii = make(ksmc_t, kCentre);
    kmc_iis.assign(28, {});
    kmc_add_iis.assign(28, nullptr);
    for (size_t c = 0; c < 28; ++c) {
        for (const TextureEntryPtr& t : kmc_ts[c]) kmc_iis[c].push_back(make(t, kCentre));
        kmc_add_iis[c] = make(kmc_add_ts[c], kCentre, additive);
    }

    myloc_ii = make(myloc_t, kCentre);
    myloc_ii->alpha = 0.5;
    myloc_ii->visible = false;
    myloc_ii->x = myloc_ii->y = 31337357;  // parked far off until the HUD places it
    boost_ii = make(boost_t, kCentre);
    boost_ii->scaleX = boost_ii->scaleY = 0.4;
    boost_ii->alpha = 0.3;
    joystick_bg_ii = make(joystick_bg_t, kCentre);
    joystick_bg_ii->scaleX = joystick_bg_ii->scaleY = 0.7;
    joystick_bg_ii->alpha = 0.35;
    joystick_ii = make(joystick_t, kCentre);
    joystick_ii->scaleX = joystick_ii->scaleY = 0.375;
    joystick_ii->alpha = 0.35;
    logo_ii = make(logo_t, kBottomCentre);
    logo_ii->scaleX = logo_ii->scaleY = 0.65;
    logo_ii->y = -70;

    highscore_batch = batch();
    length_batch = batch();
    final_text_batch = batch();

    // The HUD and the menu, bottom to top, beneath whatever the screens add later.
    size_t i = 0;
    for (display::DisplayObject* o : std::initializer_list<display::DisplayObject*>{
             myloc_ii, highscore_batch, length_batch, boost_ii, joystick_bg_ii, joystick_ii})
        stats_layer->addChildAt(o, i++);
    i = 0;
    for (display::DisplayObject* o :
         std::initializer_list<display::DisplayObject*>{lbg_ii, logo_ii, final_text_batch})
        login_layer->addChildAt(o, i++);

    buildDirectionTables();
}

}  // namespace zozi
