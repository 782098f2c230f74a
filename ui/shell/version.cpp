/*
 * Defines the two address strings from build macros, with a fallback when the build sets none.
 */
#include "ui/shell/version.h"

#ifndef OMBRIX_WEBSITE_ADDRESS
#define OMBRIX_WEBSITE_ADDRESS ""
#endif
#ifndef OMBRIX_DOWNLOAD_ADDRESS
#define OMBRIX_DOWNLOAD_ADDRESS ""
#endif

namespace selkar {

std::string website_address = OMBRIX_WEBSITE_ADDRESS;
std::string download_address = OMBRIX_DOWNLOAD_ADDRESS;

}  // namespace selkar
