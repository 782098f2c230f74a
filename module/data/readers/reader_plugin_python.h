#pragma once
// A data file read through a Python plug-in module, whose module-level
// functions are looked up at each call and called with positional arguments:
//
//   config_keys()         -> list of str
//   init(path, values)    -> int, 0 for success (values: the selected preset's
//                            text for each key, in key order)
//   list_names(path)      -> list of str (dotted names nest)
//   load(path, name)      -> (x, y): two lists of numbers, equally long, not empty
//   terminate(path)       -> anything
//
//   scan -> call_init (first scan of a path the plug-in does not hold) -> call_list
//   destructor -> call_terminate (last reader of a path it holds)
//
// Every result is checked before use; a broken result gives an error naming
// the function, and no Python error is left pending. Takes the interpreter
// lock itself, so it may be driven with or without it held.
#include <filesystem>

#include "module/data/readers/reader.h"

typedef struct _object PyObject;

namespace morvit::rd {

class ReaderPluginPYDFile : public Reader {
 public:
  // The first enabled Python plug-in whose compatible() accepts the file;
  // throws "Error while loading compatible plugin" when none does.
  explicit ReaderPluginPYDFile(std::filesystem::path data);
  // A plug-in file named by the user (".py" or a Python extension module);
  // the same error when it cannot be imported.
  ReaderPluginPYDFile(std::filesystem::path data, const std::filesystem::path& plugin);
  // A module that discovery handed over (a new reference, which the reader
  // takes); the same error when it is null.
  struct found_t {
    void* module;
  };
  ReaderPluginPYDFile(std::filesystem::path data, found_t found);
  ~ReaderPluginPYDFile() override;

  void scan() override;
  void load(rto_t& request) override;

  void call_init();
  void call_list();
  // A new list: the selected preset's text for each key of config_keys().
  PyObject* get_config_values();
  void call_terminate();

  PyObject* module = nullptr;  // owned reference
};

}  // namespace morvit::rd
