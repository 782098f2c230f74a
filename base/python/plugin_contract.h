#pragma once
/* The reader plug-in C interface: the functions a reader plug-in library
 * exports, looked up by name at run time. Plain C, shared by the host
 * (discovery, the plug-in reader) and by plug-ins themselves.
 *
 * Texts are NUL-terminated narrow texts owned by the plug-in: description
 * texts stay valid while the library is loaded, parameter names and sample
 * arrays until Terminate for that path, message texts until the next call on
 * the same thread that changes them. Results of 0 mean success. */
#include <stdint.h>

#ifdef __cplusplus
#define OMBRIX_PLUGIN_EXTERN_C extern "C"
#else
#define OMBRIX_PLUGIN_EXTERN_C
#endif

/* Declares one export of a plug-in: C linkage, visible outside the library. */
#define OMBRIX_PLUGIN_EXPORT OMBRIX_PLUGIN_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Description: display name, version, author, date, documentation (HTML
 * allowed) and, optionally, the file pattern read ("*.dfd"). */
typedef const char* (*GetPluginName_t)(void);
typedef const char* (*GetPluginVersion_t)(void);
typedef const char* (*GetPluginAuthor_t)(void);
typedef const char* (*GetPluginDate_t)(void);
typedef const char* (*GetPluginHTML_t)(void);
typedef const char* (*GetPluginExtension_t)(void);

/* Configuration keys: their number, then per index below it the key, its hint
 * and the kind of value ("file", "folder", anything else). */
typedef uint32_t (*GetConfigCount_t)(void);
typedef const char* (*GetConfigKey_t)(uint32_t index);
typedef const char* (*GetConfigHint_t)(uint32_t index);
typedef const char* (*GetConfigType_t)(uint32_t index);

/* A one-byte boolean: only the low byte of the result register is defined,
 * so callers read it as an unsigned byte and test it against zero. */
typedef uint8_t (*IsCompatible_t)(const char* path);

/* values: one text per configuration key, in key order. */
typedef uint8_t (*Initialize_t)(const char* path, const char* const* values);
typedef uint32_t (*GetParameterCount_t)(const char* path);
/* Null when index is not below the count. */
typedef const char* (*GetParameterName_t)(const char* path, uint32_t index);
/* count, x and y receive the sample count and two arrays of that many doubles. */
typedef uint8_t (*Load_t)(const char* path, uint64_t index, uint64_t* count, double** x, double** y);
typedef uint8_t (*Terminate_t)(const char* path);

/* The calling thread's texts of the last failed call and of the last call. */
typedef const char* (*GetErrorMessage_t)(void);
typedef const char* (*GetInfoMessage_t)(void);

/* Live sources only; a plug-in that exports both is a real-time source. */
typedef uint8_t (*Start_t)(const char* path);
typedef uint8_t (*Stop_t)(const char* path);

#ifdef __cplusplus
}
#endif
