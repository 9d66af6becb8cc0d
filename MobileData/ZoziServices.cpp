// The device services the host starts on its first frame, before the controller exists: Chartboost,
// AdMob, the rating prompt and analytics, in that order.
#include "Zozi.h"

void Zozi::startServices() {}
