#pragma once
// The product's name, version and web addresses. The addresses are build
// settings (empty by default: the new-version button and the download line
// are then left out).
#include <string>

namespace selkar {

inline constexpr const char* product_name = "ombrix";
inline constexpr const char* version_text = "24.12.0";
inline constexpr const char* version_with_build = "24.12.0 (66544f99)";
inline constexpr int version_major = 24;
inline constexpr int version_minor = 12;
inline constexpr int version_patch = 0;

// The product's web site (the new-version button) and its download page
// (the notification); tests may change them.
extern std::string website_address;
extern std::string download_address;

}  // namespace selkar
