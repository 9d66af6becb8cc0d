#include "MainData/core/MyZoziPutta.h"

namespace zozi {

MyZoziPutta::MyZoziPutta(platform::Runtime& stg_, Zozi* root_mc_, bool has_ads_, bool is_android_,
                         bool is_kindle_, bool final_build_)
    : stg(stg_), root_mc(root_mc_) {
    has_ads = has_ads_;
    is_android = is_android_;
    is_kindle = is_kindle_;
    final_build = final_build_;
}

MyZoziPutta::~MyZoziPutta() = default;

}  // namespace zozi
