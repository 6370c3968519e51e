#pragma once
// Which sanitizer the tests were built with, as either compiler tells it: GCC
// by __SANITIZE_*__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TAMBLET_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define TAMBLET_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMBLET_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define TAMBLET_THREAD_SANITIZER 1
#endif
#endif
