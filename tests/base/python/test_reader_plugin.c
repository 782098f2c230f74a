/* A reader plug-in for the tests, steered by a settings file beside it:
 * "<library path>.cfg", lines "key=value", read afresh on every call, so each
 * copy of the library in a plug-ins folder behaves as its own file says (the
 * library path is the plug-in's file, not the host's private copy of it).
 *
 *   name version author date html extension   description texts
 *   keys hints types                           '|'-separated lists (without hints or
 *                                              types: "Path to the table", "file" for every key)
 *   count                                      GetConfigCount (default: number of keys)
 *   accept                                     IsCompatible accepts paths ending in it (default ".tst")
 *   init_error init_code                       Initialize fails with that text and code (default 1)
 *   info                                       information text of Initialize and Load
 *   start_error                                Start fails with that text
 *   record_calls                               Initialize, Load, Terminate, Start and Stop
 *                                              append a line each to "<library path>.calls"
 *   null_name                                  GetParameterName returns null for that index
 *   load_error load_code                       Load fails with that text and code (default 1)
 *   load_garbage                               Load succeeds with a count but null arrays
 *   live live_block                            Initialize of a path that is no readable file
 *                                              makes a live source of the '|'-separated
 *                                              variable names; between Start and Stop each
 *                                              Load gives the next live_block samples (default
 *                                              4) of the variable: sample k of parameter j has
 *                                              x = k and y = 1000 * (j + 1) + k
 *   on_load on_unload                          "fault", "abort" or "exit" (status 0): the
 *                                              library's constructor or destructor ends the
 *                                              process that way
 * The value "(null)" makes a text export return null, "(fault)" makes it end
 * the process with SIGSEGV.
 *
 * Data files: a first line of comma-separated names (the first names time),
 * then rows of comma-separated numbers. Loading the library writes
 * "<library path>.loaded"; IsCompatible appends the path asked to
 * "<library path>.asked".
 *
 * Variants: OMBRIX_TEST_NO_EXTENSION (no GetPluginExtension), OMBRIX_TEST_NO_LIVE
 * (no Start, no Stop), OMBRIX_TEST_NO_STOP (Start only), OMBRIX_TEST_INCOMPLETE
 * (no GetConfigHint, no IsCompatible), OMBRIX_TEST_NO_MESSAGES (no GetErrorMessage,
 * no GetInfoMessage). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/python/plugin_contract.h"

enum { text_size = 4096, max_files = 8, max_columns = 16, max_block = 64 };

static _Thread_local char error_text[text_size];
static _Thread_local char info_text[text_size];

static char self_path[text_size];

/* Per-thread scratch for returned setting texts (one per export kind). */
static _Thread_local char answer[9][text_size];

typedef struct {
  char path[text_size];
  int used;
  unsigned columns;
  unsigned long rows;
  char names[max_columns][64];
  double* values[max_columns];
  int live;
  int running;
  unsigned long next[max_columns];
  double live_x[max_block];
  double live_y[max_block];
} file_t;

static file_t files[max_files];

/* The plug-in's file. The host maps a private copy of it, beside a link
 * "source" to the file it copies. */
static const char* self(void) {
  if (self_path[0] == 0) {
    Dl_info info;
    if (dladdr((void*)&self, &info) != 0 && info.dli_fname != NULL) {
      char link[text_size];
      const char* slash = strrchr(info.dli_fname, '/');
      ssize_t n = -1;
      if (slash != NULL && (size_t)(slash - info.dli_fname) + 8 < sizeof link) {
        snprintf(link, sizeof link, "%.*ssource", (int)(slash - info.dli_fname + 1), info.dli_fname);
        n = readlink(link, self_path, sizeof self_path - 1);
      }
      if (n > 0) {
        self_path[n] = 0;
      } else {
        snprintf(self_path, sizeof self_path, "%s", info.dli_fname);
      }
    }
  }
  return self_path;
}

static void touch(const char* suffix, const char* line) {
  char name[text_size + 16];
  snprintf(name, sizeof name, "%s%s", self(), suffix);
  FILE* f = fopen(name, "a");
  if (f == NULL) return;
  if (line != NULL) fprintf(f, "%s\n", line);
  fclose(f);
}

static int setting(const char* key, char* out, size_t size);

/* Ends the process as the setting says ("fault", "abort", "exit"), or returns. */
static void end_if(const char* key) {
  char how[64];
  if (!setting(key, how, sizeof how)) return;
  if (strcmp(how, "fault") == 0) raise(SIGSEGV);
  if (strcmp(how, "abort") == 0) abort();
  if (strcmp(how, "exit") == 0) exit(0);
}

__attribute__((constructor)) static void on_load(void) {
  touch(".loaded", NULL);
  end_if("on_load");
}

__attribute__((destructor)) static void on_unload(void) { end_if("on_unload"); }

/* Copies the setting into out; 1 when the file has it. */
static int setting(const char* key, char* out, size_t size) {
  char name[text_size + 16];
  char line[text_size];
  size_t length = strlen(key);
  int found = 0;
  snprintf(name, sizeof name, "%s.cfg", self());
  FILE* f = fopen(name, "r");
  if (f == NULL) return 0;
  while (!found && fgets(line, sizeof line, f) != NULL) {
    if (strncmp(line, key, length) == 0 && line[length] == '=') {
      char* value = line + length + 1;
      value[strcspn(value, "\r\n")] = 0;
      snprintf(out, size, "%s", value);
      found = 1;
    }
  }
  fclose(f);
  return found;
}

/* A setting as an export's answer: its default when absent, null for "(null)". */
static const char* text(int slot, const char* key, const char* fallback) {
  if (!setting(key, answer[slot], text_size)) snprintf(answer[slot], text_size, "%s", fallback);
  if (strcmp(answer[slot], "(fault)") == 0) raise(SIGSEGV);
  return strcmp(answer[slot], "(null)") == 0 ? NULL : answer[slot];
}

/* Entry `index` of a '|'-separated setting. */
static const char* list_item(int slot, const char* key, const char* fallback, unsigned index) {
  char list[text_size];
  if (!setting(key, list, sizeof list)) snprintf(list, sizeof list, "%s", fallback);
  char* item = list;
  for (unsigned i = 0; i < index; ++i) {
    item = strchr(item, '|');
    if (item == NULL) return NULL;
    ++item;
  }
  item[strcspn(item, "|")] = 0;
  snprintf(answer[slot], text_size, "%s", item);
  return strcmp(answer[slot], "(null)") == 0 ? NULL : answer[slot];
}

static unsigned list_size(const char* key, const char* fallback) {
  char list[text_size];
  if (!setting(key, list, sizeof list)) snprintf(list, sizeof list, "%s", fallback);
  if (list[0] == 0) return 0;
  unsigned n = 1;
  for (const char* c = list; *c; ++c) n += *c == '|';
  return n;
}

static void record(const char* call, const char* path, const char* detail) {
  char flag[8];
  char line[2 * text_size + 64];
  if (!setting("record_calls", flag, sizeof flag)) return;
  const int with_detail = detail != NULL && detail[0] != 0;
  snprintf(line, sizeof line, "%s %s%s%s", call, path, with_detail ? " " : "", with_detail ? detail : "");
  touch(".calls", line);
}

static void set_info(void) {
  if (!setting("info", info_text, sizeof info_text)) info_text[0] = 0;
}

static file_t* find_file(const char* path) {
  for (int i = 0; i < max_files; ++i) {
    if (files[i].used && strcmp(files[i].path, path) == 0) return &files[i];
  }
  return NULL;
}

static void drop_file(file_t* file) {
  for (unsigned c = 0; c < file->columns; ++c) free(file->values[c]);
  memset(file, 0, sizeof *file);
}

static int make_live(file_t* file, const char* path) {
  unsigned n = list_size("live", "");
  if (n == 0) return 0;
  snprintf(file->names[file->columns++], sizeof file->names[0], "time");
  for (unsigned i = 0; i < n && file->columns < max_columns; ++i) {
    const char* name = list_item(0, "live", "", i);
    snprintf(file->names[file->columns++], sizeof file->names[0], "%s", name != NULL ? name : "");
  }
  snprintf(file->path, sizeof file->path, "%s", path);
  file->live = 1;
  file->used = 1;
  return 1;
}

static int read_file(file_t* file, const char* path) {
  FILE* f = fopen(path, "r");
  if (f == NULL) return make_live(file, path);
  char line[text_size];
  if (fgets(line, sizeof line, f) != NULL) {
    line[strcspn(line, "\r\n")] = 0;
    for (char* name = strtok(line, ","); name != NULL && file->columns < max_columns; name = strtok(NULL, ",")) {
      snprintf(file->names[file->columns++], sizeof file->names[0], "%s", name);
    }
  }
  unsigned long capacity = 0;
  while (fgets(line, sizeof line, f) != NULL) {
    if (file->rows == capacity) {
      capacity = capacity ? capacity * 2 : 16;
      for (unsigned c = 0; c < file->columns; ++c) {
        file->values[c] = realloc(file->values[c], capacity * sizeof(double));
      }
    }
    char* cursor = line;
    for (unsigned c = 0; c < file->columns; ++c) {
      file->values[c][file->rows] = strtod(cursor, &cursor);
      if (*cursor == ',') ++cursor;
    }
    ++file->rows;
  }
  fclose(f);
  snprintf(file->path, sizeof file->path, "%s", path);
  file->used = 1;
  return 1;
}

OMBRIX_PLUGIN_EXPORT const char* GetPluginName(void) { return text(0, "name", "Test reader"); }
OMBRIX_PLUGIN_EXPORT const char* GetPluginVersion(void) { return text(1, "version", "1.0.0"); }
OMBRIX_PLUGIN_EXPORT const char* GetPluginAuthor(void) { return text(2, "author", "Test author"); }
OMBRIX_PLUGIN_EXPORT const char* GetPluginDate(void) { return text(3, "date", "Jan  2 2025"); }
OMBRIX_PLUGIN_EXPORT const char* GetPluginHTML(void) { return text(4, "html", "<p>Reads .tst files</p>"); }
#ifndef OMBRIX_TEST_NO_EXTENSION
OMBRIX_PLUGIN_EXPORT const char* GetPluginExtension(void) { return text(5, "extension", "*.tst"); }
#endif

OMBRIX_PLUGIN_EXPORT uint32_t GetConfigCount(void) {
  char count[32];
  if (setting("count", count, sizeof count)) return (uint32_t)strtoul(count, NULL, 10);
  return list_size("keys", "Table");
}
OMBRIX_PLUGIN_EXPORT const char* GetConfigKey(uint32_t index) { return list_item(6, "keys", "Table", index); }
#ifndef OMBRIX_TEST_INCOMPLETE
OMBRIX_PLUGIN_EXPORT const char* GetConfigHint(uint32_t index) {
  char hints[text_size];
  if (!setting("hints", hints, sizeof hints)) return "Path to the table";
  return list_item(7, "hints", "", index);
}
#endif
OMBRIX_PLUGIN_EXPORT const char* GetConfigType(uint32_t index) {
  char types[text_size];
  if (!setting("types", types, sizeof types)) return "file";
  return list_item(8, "types", "file", index);
}

#ifndef OMBRIX_TEST_INCOMPLETE
OMBRIX_PLUGIN_EXPORT uint8_t IsCompatible(const char* path) {
  char suffix[text_size];
  touch(".asked", path);
  if (!setting("accept", suffix, sizeof suffix)) snprintf(suffix, sizeof suffix, ".tst");
  size_t n = strlen(path), m = strlen(suffix);
  return m > 0 && n >= m && strcmp(path + n - m, suffix) == 0;
}
#endif

OMBRIX_PLUGIN_EXPORT uint8_t Initialize(const char* path, const char* const* values) {
  char code[32];
  char joined[text_size] = "";
  error_text[0] = 0;
  info_text[0] = 0;
  for (uint32_t i = 0; i < GetConfigCount() && values != NULL; ++i) {
    size_t used = strlen(joined);
    snprintf(joined + used, sizeof joined - used, "%s%s", i > 0 ? "|" : "", values[i] != NULL ? values[i] : "(null)");
  }
  record("Initialize", path, joined);
  if (setting("init_error", error_text, sizeof error_text)) {
    return setting("init_code", code, sizeof code) ? (uint8_t)strtoul(code, NULL, 10) : 1;
  }
  if (find_file(path) != NULL) return 0;
  for (int i = 0; i < max_files; ++i) {
    if (!files[i].used) {
      if (!read_file(&files[i], path)) {
        drop_file(&files[i]);
        snprintf(error_text, sizeof error_text, "File '%s' does not exist\n", path);
        return 1;
      }
      set_info();
      return 0;
    }
  }
  snprintf(error_text, sizeof error_text, "Too many open files");
  return 2;
}

OMBRIX_PLUGIN_EXPORT uint32_t GetParameterCount(const char* path) {
  file_t* file = find_file(path);
  return file != NULL && file->columns > 0 ? file->columns - 1 : 0;
}

OMBRIX_PLUGIN_EXPORT const char* GetParameterName(const char* path, uint32_t index) {
  char null_index[32];
  if (setting("null_name", null_index, sizeof null_index) && strtoul(null_index, NULL, 10) == index) return NULL;
  file_t* file = find_file(path);
  return file != NULL && index + 1 < file->columns ? file->names[index + 1] : NULL;
}

static uint8_t load_live(file_t* file, uint64_t index, uint64_t* count, double** x, double** y) {
  char block_text[32];
  unsigned long block = setting("live_block", block_text, sizeof block_text) ? strtoul(block_text, NULL, 10) : 4;
  if (block > max_block) block = max_block;
  if (!file->running) {
    snprintf(error_text, sizeof error_text, "Live source '%.1000s' is not started", file->path);
    return 4;
  }
  for (unsigned long i = 0; i < block; ++i) {
    unsigned long k = file->next[index + 1]++;
    file->live_x[i] = (double)k;
    file->live_y[i] = 1000.0 * (double)(index + 1) + (double)k;
  }
  *count = block;
  *x = file->live_x;
  *y = file->live_y;
  return 0;
}

OMBRIX_PLUGIN_EXPORT uint8_t Load(const char* path, uint64_t index, uint64_t* count, double** x, double** y) {
  char detail[32];
  char code[32];
  error_text[0] = 0;
  info_text[0] = 0;
  snprintf(detail, sizeof detail, "%llu", (unsigned long long)index);
  record("Load", path, detail);
  if (setting("load_error", error_text, sizeof error_text)) {
    return setting("load_code", code, sizeof code) ? (uint8_t)strtoul(code, NULL, 10) : 1;
  }
  file_t* file = find_file(path);
  if (file == NULL || index + 1 >= file->columns) return 1;
  if (setting("load_garbage", code, sizeof code)) {
    *count = file->rows > 0 ? file->rows : 1;
    *x = NULL;
    *y = NULL;
    return 0;
  }
  if (file->live) return load_live(file, index, count, x, y);
  *count = file->rows;
  *x = file->values[0];
  *y = file->values[index + 1];
  set_info();
  return 0;
}

OMBRIX_PLUGIN_EXPORT uint8_t Terminate(const char* path) {
  record("Terminate", path, NULL);
  file_t* file = find_file(path);
  if (file == NULL) return 1;
  drop_file(file);
  return 0;
}

#ifndef OMBRIX_TEST_NO_MESSAGES
OMBRIX_PLUGIN_EXPORT const char* GetErrorMessage(void) { return error_text; }
OMBRIX_PLUGIN_EXPORT const char* GetInfoMessage(void) { return info_text; }
#endif

#ifndef OMBRIX_TEST_NO_LIVE
/* With `live` set, Start and Stop keep the running state of live sources and
 * refuse unknown paths and repeated calls. */
static uint8_t switch_live(const char* path, int running) {
  char names[text_size];
  if (!setting("live", names, sizeof names)) return 0;
  file_t* file = find_file(path);
  if (file == NULL || !file->live) {
    snprintf(error_text, sizeof error_text, "Live source '%.1000s' is unknown", path);
    return 6;
  }
  if (file->running == running) {
    snprintf(error_text, sizeof error_text, "Live source '%.1000s' is %s", path,
             running ? "already running" : "not running");
    return 5;
  }
  file->running = running;
  return 0;
}
#endif

#ifndef OMBRIX_TEST_NO_LIVE
OMBRIX_PLUGIN_EXPORT uint8_t Start(const char* path) {
  error_text[0] = 0;
  record("Start", path, NULL);
  if (setting("start_error", error_text, sizeof error_text)) return 1;
  return switch_live(path, 1);
}
#ifndef OMBRIX_TEST_NO_STOP
OMBRIX_PLUGIN_EXPORT uint8_t Stop(const char* path) {
  error_text[0] = 0;
  record("Stop", path, NULL);
  return switch_live(path, 0);
}
#endif
#endif
