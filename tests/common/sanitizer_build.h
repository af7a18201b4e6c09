// Whether this build carries a sanitizer's shadow memory, which makes a
// process's memory figures and address-space limits meaningless.
#pragma once

namespace test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kHasShadowMemory = true;
#else
inline constexpr bool kHasShadowMemory = false;
#endif

}  // namespace test_support
