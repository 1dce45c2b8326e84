// Which sanitizer the build runs under, for code that must step aside for it (pools that the
// address sanitizer could not see into, heap figures its allocator does not keep). GCC says so
// with __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FL_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define FL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FL_THREAD_SANITIZER 1
#endif
#endif
