#pragma once

// Which sanitizer instruments this build, as GCC and clang each tell it:
// HB_ADDRESS_SANITIZER and HB_THREAD_SANITIZER are 1 or 0.
#if defined(__SANITIZE_ADDRESS__)
#define HB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HB_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef HB_ADDRESS_SANITIZER
#define HB_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define HB_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HB_THREAD_SANITIZER 1
#endif
#endif
#ifndef HB_THREAD_SANITIZER
#define HB_THREAD_SANITIZER 0
#endif
