#pragma once
// Readers over native reader plug-ins, driven through the C exports of
// base/python/plugin_contract.h.
//
//   constructor -> loader (discovery's cache) -> register_use
//   scan        -> GetConfigCount, GetConfigKey -> the selected preset's values
//               -> Initialize (first scan of a path the plug-in does not hold)
//               -> GetParameterCount, GetParameterName -> DottedNames
//   load        -> Load -> the plug-in's arrays checked, then copied
//   destructor  -> release_use -> Terminate (last reader of a path it holds)
//
// Every export is looked up just before its call, so a missing one fails at
// the step that needs it. Whatever a plug-in returns is checked before use: a
// null text or array gives an error naming the plug-in and the call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "module/data/readers/reader.h"

namespace trenka::dll {
class Loader;
}

namespace morvit::rd {

class ReaderPluginDLL : public Reader {
 public:
  // A plug-in named by the user, loaded without its enable switch; throws
  // "Error while loading forced plugin" when it cannot be loaded.
  ReaderPluginDLL(std::filesystem::path data, const std::filesystem::path& plugin);
  ~ReaderPluginDLL() override;

  void scan() override;
  void load(rto_t& request) override;

  // The address of an export; std::runtime_error "Could not load function
  // '<name>'" when the library lacks it.
  void* function(const char* name) const;
  template <typename F>
  F function_as(const char* name) const {
    return reinterpret_cast<F>(function(name));
  }

  // A non-zero result throws trenka::exc::error_t with the plug-in's error text
  // (or "Error <code> during <call> plugin call") and the code; after a
  // successful call the plug-in's information text, when it has one, becomes
  // a notice.
  void check_result(std::uint8_t code, std::string_view call) const;

  // The count of readers of (library, data path); the last one to go terminates
  // the path when the plug-in holds it.
  void register_use();
  void release_use();

  std::shared_ptr<trenka::dll::Loader> loader;

 protected:
  // The loader found by the subclass; `missing` is the error when there is none.
  ReaderPluginDLL(std::filesystem::path data, std::shared_ptr<trenka::dll::Loader> found, const char* missing);

  // The data path as the plug-in receives it.
  std::string data_text() const { return path.string(); }
  // The library path, the plug-in's identity in the use counts.
  std::string library_text() const;
};

// A data file read through a native plug-in.
class ReaderPluginDLLFile : public ReaderPluginDLL {
 public:
  // The first enabled plug-in whose IsCompatible accepts the file; throws
  // "Error while loading compatible plugin" when none does.
  explicit ReaderPluginDLLFile(std::filesystem::path data);
  // The plug-in the reader choice found for the file (the same throw when
  // `found` is empty).
  ReaderPluginDLLFile(std::filesystem::path data, std::shared_ptr<trenka::dll::Loader> found);
  // A plug-in named by the user.
  ReaderPluginDLLFile(std::filesystem::path data, const std::filesystem::path& plugin);
};

}  // namespace morvit::rd
