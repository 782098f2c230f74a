#pragma once
// RIFF WAVE audio with integer PCM samples: one variable per channel
// (channel1, channel2, ...), x the sample times 0, 1/rate, 2/rate, ...
#include <filesystem>

#include "module/data/readers/file_watch.h"
#include "module/data/readers/reader.h"

namespace morvit::rd {

class ReaderWAV : public Reader {
 public:
  explicit ReaderWAV(std::filesystem::path path);
  ~ReaderWAV() override;

  void scan() override;
  void load(rto_t& request) override;

 private:
  file_watch_t watch_;
};

}  // namespace morvit::rd
