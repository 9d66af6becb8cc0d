#pragma once
// ZOZI_ASAN is defined in builds with AddressSanitizer (GCC says so by __SANITIZE_ADDRESS__, Clang
// by __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define ZOZI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOZI_ASAN 1
#endif
#endif
