#include "Zozi.h"

#include "MainData/core/MyZoziPutta.h"

Zozi::Zozi(platform::Runtime& runtime) : runtime_(runtime) {}
Zozi::~Zozi() = default;

void Zozi::start() {
    main = std::make_unique<zozi::MyZoziPutta>(runtime_, this, has_ads, is_android, is_kindle, final_build);
}
