#include "module/data/readers/reader_wav.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "module/data/buffers/sample_block.h"
#include "module/data/buffers/sample_index.h"
#include "module/data/readers/byte_source.h"

namespace morvit::rd {

namespace {

constexpr std::uint64_t riff_header_size = 12;
constexpr std::uint64_t chunk_header_size = 8;
constexpr std::uint64_t fmt_base_size = 16;
constexpr std::uint64_t fmt_extensible_size = 40;
constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_extensible = 0xFFFE;
// Bytes of whole frames decoded per step (at least one frame).
constexpr std::uint64_t bytes_per_step = std::uint64_t{1} << 20;

// The fixed tail of every WAVE_FORMAT_EXTENSIBLE sub-format GUID; the first two
// bytes hold the plain format code.
constexpr std::array<std::uint8_t, 14> guid_tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct wav_t {
  std::uint16_t audio_format = 0;  // the sub-format's code for extensible files
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t data_size = 0;  // clamped to the bytes present
};

bool has_id(const std::uint8_t* p, const char* id) { return std::equal(p, p + 4, id); }

// Walks the RIFF chunks: "fmt " gives the layout, "data" the samples; every
// other chunk (LIST, fact, bext, JUNK, ...) is stepped over. Chunks are padded
// to an even size.
wav_t read_header(ByteSource& src, const std::string& path) {
  const std::uint8_t* p = nullptr;
  if (src.peek(riff_header_size, p) < riff_header_size || !has_id(p, "RIFF") || !has_id(p + 8, "WAVE")) {
    throw trenka::exc::error_t(trenka::format("File '{:s}' is not a RIFF WAVE file", path));
  }
  src.skip(riff_header_size);
  wav_t wav;
  bool have_fmt = false;
  while (src.peek(chunk_header_size, p) == chunk_header_size) {
    const bool is_fmt = has_id(p, "fmt ");
    const bool is_data = has_id(p, "data");
    const std::uint64_t size = little_endian<std::uint32_t>(p + 4);
    src.skip(chunk_header_size);
    if (is_data) {
      if (!have_fmt) break;
      wav.data_offset = src.position();
      wav.data_size = std::min(size, src.remaining());
      return wav;
    }
    if (is_fmt) {
      if (size < fmt_base_size) {
        throw trenka::exc::error_t(
            trenka::format("File '{:s}' has a format chunk of {:d} bytes, fewer than {:d}", path, size, fmt_base_size));
      }
      // Only the first 40 bytes are read; the rest of a long chunk is skipped.
      const std::uint64_t needed = std::min(size, fmt_extensible_size);
      if (src.peek(needed, p) < needed)
        throw trenka::exc::error_t(trenka::format("File '{:s}' ends inside its format chunk", path));
      wav.audio_format = little_endian<std::uint16_t>(p);
      wav.channels = little_endian<std::uint16_t>(p + 2);
      wav.sample_rate = little_endian<std::uint32_t>(p + 4);
      wav.block_align = little_endian<std::uint16_t>(p + 12);
      wav.bits_per_sample = little_endian<std::uint16_t>(p + 14);
      if (wav.audio_format == format_extensible && size >= fmt_extensible_size &&
          std::equal(guid_tail.begin(), guid_tail.end(), p + 26)) {
        wav.audio_format = little_endian<std::uint16_t>(p + 24);
      }
      have_fmt = true;
    }
    src.skip(size + (size & 1));
  }
  throw trenka::exc::error_t(trenka::format("File '{:s}' has no {:s} chunk", path, have_fmt ? "data" : "format"));
}

// Channels and bits per sample as the scan checks them.
void check_layout(const wav_t& wav) {
  if (wav.bits_per_sample == 0) throw trenka::exc::error_t("Invalid 'bitsPerSample' value");
  if (wav.channels == 0) throw trenka::exc::error_t("Number of channels cannot be zero");
}

template <typename T>
void take_channel(const std::uint8_t* frames, std::uint64_t count, std::uint64_t stride, std::uint64_t offset,
                  double* out) {
  for (std::uint64_t k = 0; k < count; ++k)
    out[k] = static_cast<double>(little_endian<T>(frames + k * stride + offset));
}

}  // namespace

ReaderWAV::ReaderWAV(std::filesystem::path p) : Reader(std::move(p)) {}

ReaderWAV::~ReaderWAV() = default;

void ReaderWAV::scan() {
  watch_.scanned(path);
  ByteSource src(path);
  const wav_t wav = read_header(src, path.string());
  check_layout(wav);
  for (std::uint32_t k = 1; k <= wav.channels; ++k) {  // wider than the count: 65535 channels end
    std::string name = trenka::format("channel{}", k);
    index[name] = k - 1;
    root.children.push_back(entry_t{name, name, {}});
  }
}

void ReaderWAV::load(rto_t& request) {
  const auto it = index.find(std::string(request.full_name));
  if (it == index.end()) return;
  if (const auto again = watch_.reader_for(request, path, same_reader(&ReaderWAV::watch_, path))) {
    return again->load(request);
  }
  const std::uint64_t channel = it->second;

  ByteSource src(path);
  const wav_t wav = read_header(src, path.string());
  check_layout(wav);
  if (wav.sample_rate == 0) {
    throw trenka::exc::error_t(trenka::format("File '{:s}' has a sample rate of 0", path.string()));
  }
  // Bytes per sample come from the block align, so 12- or 20-bit samples are
  // read from the container they are stored in.
  const std::uint64_t stride = wav.block_align;
  const std::uint64_t bytes = stride / wav.channels;
  const std::uint64_t frames = stride == 0 ? 0 : wav.data_size / stride;
  // Channels of one file (and files of one length and rate) share x.
  request.x = shared_sample_times(frames, wav.sample_rate);

  if (wav.audio_format != format_pcm) {
    throw trenka::exc::error_t(
        trenka::format("Unsupported audio format ({}) for file {:s}.", wav.audio_format, path.string()));
  }
  if (stride % wav.channels != 0 || (bytes != 1 && bytes != 2 && bytes != 4) || wav.bits_per_sample > bytes * 8) {
    throw trenka::exc::error_t(
        trenka::format("Unsupported bits per sample value ({}) for file {:s}.", wav.bits_per_sample, path.string()));
  }

  sample_block_t y = allocate_samples(frames);
  const std::uint64_t offset = channel * bytes;
  std::uint64_t done = 0;
  while (done < frames) {
    const std::uint64_t count = std::min(frames - done, std::max<std::uint64_t>(1, bytes_per_step / stride));
    const std::uint8_t* p = nullptr;
    const std::uint64_t got = src.peek(count * stride, p) / stride;
    if (got == 0) break;
    switch (bytes) {
      case 1:
        take_channel<std::uint8_t>(p, got, stride, offset, y.get() + done);
        break;
      case 2:
        take_channel<std::int16_t>(p, got, stride, offset, y.get() + done);
        break;
      default:
        take_channel<std::int32_t>(p, got, stride, offset, y.get() + done);
        break;
    }
    src.skip(got * stride);
    done += got;
  }
  // The data size was clamped to the file: a frame missing now was cut off
  // since.
  if (done < frames) throw_shorter_file(path);
  request.y.assign_move(done, y.release());
}

}  // namespace morvit::rd
