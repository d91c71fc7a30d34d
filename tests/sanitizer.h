// Whether the tests run under AddressSanitizer.
#pragma once

// Whether AddressSanitizer is built in (the sanitize preset adds
// UndefinedBehaviorSanitizer with it). Its own work needs address space
// and descriptors that a limit would take away, and it cannot run under
// valgrind.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif
