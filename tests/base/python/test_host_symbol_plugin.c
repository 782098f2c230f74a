/* A reader plug-in that calls a function of the Python runtime without
 * linking the runtime: the dynamic loader binds it to the runtime the host
 * holds with global symbols, and refuses the library where there is none. */
#include "base/python/plugin_contract.h"

extern int Py_IsInitialized(void);

OMBRIX_PLUGIN_EXPORT const char* GetPluginName(void) {
  return Py_IsInitialized() ? "Host symbol reader" : "Host symbol reader without a running interpreter";
}
OMBRIX_PLUGIN_EXPORT const char* GetPluginVersion(void) { return "1"; }
OMBRIX_PLUGIN_EXPORT const char* GetPluginAuthor(void) { return "tests"; }
OMBRIX_PLUGIN_EXPORT const char* GetPluginDate(void) { return "2026-12-15"; }
OMBRIX_PLUGIN_EXPORT const char* GetPluginHTML(void) { return ""; }
OMBRIX_PLUGIN_EXPORT uint32_t GetConfigCount(void) { return 0; }
OMBRIX_PLUGIN_EXPORT const char* GetConfigKey(uint32_t index) { return (void)index, (const char*)0; }
OMBRIX_PLUGIN_EXPORT const char* GetConfigHint(uint32_t index) { return (void)index, (const char*)0; }
OMBRIX_PLUGIN_EXPORT const char* GetConfigType(uint32_t index) { return (void)index, (const char*)0; }
OMBRIX_PLUGIN_EXPORT uint8_t IsCompatible(const char* path) { return (void)path, (uint8_t)0; }
