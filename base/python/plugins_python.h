#pragma once
// Python reader plug-ins: ".py" files and Python extension modules in the
// plug-ins folder with module-level functions plugin_name, plugin_version,
// plugin_author, plugin_date, plugin_doc, plugin_ext (str), config_keys and
// config_hints (lists of str, the hints at least as long as the keys) and
// compatible(path) (non-zero int or true accepts).
//
// An extension module is imported first by this process's Python program in
// a process of its own (base/python/plugin_check.h), and here only when that
// process finished with it.
//
// A plug-in is imported from its file under a name of its own
// ("ombrix_plugin_<hash>.<stem>"), so a plug-in called like another module
// (csv.py, json.py) is never mistaken for it, and a second import returns the
// module the interpreter already holds. Python errors raised by plug-in code
// never leave these functions: they are printed on the console and the
// plug-in is skipped.
//
// A plug-in whose compatible() accepts a file but that lacks a function
// reading needs (config_keys, init, list_names, load), or whose answer is
// neither a bool nor a 32-bit int, is passed over for that file with a notice
// in the log. A module of the folder that lacks a function a walk calls (a
// json.py dropped there), or that does not import, is passed over and named
// once per version of its file.
#include <filesystem>
#include <vector>

#include "base/python/plugins.h"

typedef struct _object PyObject;

namespace dovant::pyd {

// The module of a Python plug-in file (a new reference) or null: not a Python
// plug-in, Python not bound, switched off (when `test_switch`), not trusted,
// or the import failed ("Error while loading Python file '...'" on the
// console). Takes the interpreter lock itself.
PyObject* plugin_import(const std::filesystem::path& file, bool test_switch);

// The module (a new reference) of the first enabled Python plug-in, in folder
// order, whose compatible() accepts the data file; null when none does.
void* plugin_compatible(const std::filesystem::path& data);

// The module (a new reference) of a plug-in file named by the user, imported
// without the switch test, or null. Its folder is put on sys.path once, for
// the plug-in's own imports. The caller holds the interpreter lock.
void* plugin_forced(const std::filesystem::path& file);

// Every Python plug-in of the folder, in folder order; switched-off ones are
// not imported (see trenka::sys::plugin_list).
std::vector<trenka::sys::plugin_t> plugin_list();

}  // namespace dovant::pyd
