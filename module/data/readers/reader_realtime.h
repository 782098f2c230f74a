#pragma once
// A live source of a native plug-in: a reader whose data path is a name made
// for the connection, started and stopped by its container and read again on
// every refresh (each Load gives the plug-in's current samples).
//
// The name is the local time ("%Y%m%d_%H%M%S") and a number unique in the
// process, so two sources opened within one second are two paths: each is
// initialised, started, stopped and terminated on its own.
#include <filesystem>
#include <string>

#include "module/data/readers/live_source.h"
#include "module/data/readers/reader_plugin.h"

namespace morvit::rd {

class ReaderPluginDLLRealTime : public ReaderPluginDLL, public LiveSource {
 public:
  // Throws "Error while loading forced plugin" when the library cannot be loaded.
  explicit ReaderPluginDLLRealTime(const std::filesystem::path& plugin);
  // A source still running is stopped before its path is terminated.
  ~ReaderPluginDLLRealTime() override;

  // Start and Stop of the plug-in with the data path, each result checked.
  // Start while running and Stop while stopped do nothing, so the two calls
  // stay paired.
  void start() override;
  void stop() override;

  bool reloadable() const override { return false; }
  bool running() const { return running_; }

 private:
  bool running_ = false;
};

// The data path of a new live connection.
std::string make_live_path();

}  // namespace morvit::rd
