#pragma once
// Messages from the Python module to the user interface: the message record,
// its payload records and the message identifiers. Both sides compile these
// records from this one header, so the layouts below are the contract; the
// asserts catch any drift.
//
//   module function -> payload record -> msgdata_t {id, payload}
//                   -> handler (capsule named `callback_capsule_name`)
//                   -> user interface casts `data` by `id`
//
// Texts are fixed-size, zero-padded UTF-8 byte arrays. The module always keeps
// a terminating zero inside the field; readers still never read past it.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/shared_vector.h"
#include "base/services/var.h"

namespace trenka::ilc {

// djb2 with XOR over the bytes of a name up to its first zero, each byte taken
// as a signed char (bytes from 0x80 on are sign-extended), kept to 32 bits.
constexpr std::uint32_t djb2(std::string_view name) {
  std::uint32_t h = 5381;
  for (char c : name) {
    if (c == '\0') break;
    h = (h * 33u) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  return h;
}

// The name of the capsule that carries the handler to `ombrix.callback`; the
// module refuses capsules of any other name.
inline constexpr const char* callback_capsule_name = "ombrix.ui_callback";

// The name of the capsule that hands a C-heap block of doubles to
// `ombrix.create_array`; the module takes only capsules of this name, and
// renames a capsule once taken so that its block is never taken twice.
inline constexpr const char* array_capsule_name = "ombrix.array_buffer";
inline constexpr const char* taken_capsule_name = "ombrix.array_buffer.taken";

struct msgdata_t {
  std::uint32_t id = 0;
  std::shared_ptr<void> data;
};

inline constexpr std::size_t error_text_size = 512;
inline constexpr std::size_t misc_text_size = 1024;
inline constexpr std::size_t page_name_size = 512;
inline constexpr std::size_t save_path_size = 1024;
inline constexpr std::size_t save_size_size = 64;
// The largest page side a chart_save size may give, in pixels (PNG) or page
// units (PDF): the largest side of a cairo image surface.
inline constexpr std::uint32_t save_side_max = 32767;
inline constexpr std::size_t xlabel_size = 64;
inline constexpr std::size_t obj2d_text_size = 512;

// Markers of numeric fields that were not given.
inline constexpr std::int32_t int_not_given = -1;
inline constexpr double limit_not_given = -1e80;
inline constexpr double real_not_given = 1e100;

struct dto_error_t {
  char text[error_text_size] = {};
};

struct dto_exit_t {
  char reserved[error_text_size] = {};
};

struct dto_misc_t {
  std::uint32_t key = 0;
  var_t arg[2];
  char text[misc_text_size] = {};
};

struct dto_page_t {
  std::uint64_t id = 0;
  char name[page_name_size] = {};
};

struct dto_page_set_page_t {
  std::uint64_t id = 0;
  std::int32_t cols = int_not_given;
};

struct dto_chart_save_t {
  std::uint64_t id = 0;
  char path[save_path_size] = {};
  char size[save_size_size] = {};
};

struct dto_chart_set_chart_t {
  std::uint64_t id = 0;
  double lmax = limit_not_given;
  double lmin = limit_not_given;
  double rmax = limit_not_given;
  double rmin = limit_not_given;
  double ltick = limit_not_given;
  double rtick = limit_not_given;
  char fit = '0';
  char xlabel[xlabel_size] = {};
};

// One sample vector of a chart record: the buffer is shared with the plotted
// object, followed by two words.
struct dto_vector_t {
  trenka::shared_vector<double> data;
  std::uint64_t word[2] = {0, 0};
};

// Where a plotted series was read from, taken while its container lived: the
// container's source files (one per reader, in reader order), plug-in and time
// window, and the series' attribute path below the container ("air.alt"). A
// series of a source that cannot be opened again (the clipboard, a live
// source, a file whose path cannot be read) has no files and `lost` says why;
// a series made in Python has neither.
struct dto_source_t {
  std::vector<std::string> paths;
  std::string plugin;
  double tini = std::numeric_limits<double>::lowest();
  double tend = std::numeric_limits<double>::max();
  std::string member;
  std::string lost;

  // Read from a source (one that can be opened again or not).
  bool read() const { return !paths.empty() || !lost.empty(); }
  // The same opening: files, plug-in and window.
  bool same_opening(const dto_source_t& other) const {
    return paths == other.paths && plugin == other.plugin && tini == other.tini && tend == other.tend;
  }
};

struct dto_chart_t {
  std::uint64_t id = 0;
  std::int32_t ival[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  double dval[4] = {real_not_given, real_not_given, real_not_given, real_not_given};
  std::int32_t side = 0;
  std::uint64_t flags = 0;
  std::int32_t style = 0;
  std::string full_name;
  std::string name;
  std::uint64_t id64 = 0;
  dto_vector_t x;
  dto_vector_t y;
  dto_vector_t z;
  dto_source_t source;
  // The text given as the chart command's `name`: what the legend shows. A
  // label only, never a name of the series' variable.
  std::string label;
};

struct dto_obj2d_t {
  std::uint64_t chart = 0;
  double x = 0.0;
  double y = 0.0;
  double xcenter = 0.0;
  double ycenter = 0.0;
  double diameter = 0.0;
  double height = 0.0;
  double width = 0.0;
  std::int32_t red = int_not_given;
  std::int32_t green = int_not_given;
  std::int32_t blue = int_not_given;
  std::int32_t visible = 1;
  std::int32_t full = 0;
  char text[obj2d_text_size] = {};
};

// The 32 message identifiers: djb2 of the message names.
namespace id {
inline constexpr std::uint32_t chart2d_bode = djb2("chart2d_bode");
inline constexpr std::uint32_t chart2d_bool = djb2("chart2d_bool");
inline constexpr std::uint32_t chart2d_cross = djb2("chart2d_cross");
inline constexpr std::uint32_t chart2d_fft = djb2("chart2d_fft");
inline constexpr std::uint32_t chart2d_heatmap = djb2("chart2d_heatmap");
inline constexpr std::uint32_t chart2d_hist = djb2("chart2d_hist");
inline constexpr std::uint32_t chart2d_line = djb2("chart2d_line");
inline constexpr std::uint32_t chart3d_line = djb2("chart3d_line");
inline constexpr std::uint32_t chart3d_mesh = djb2("chart3d_mesh");
inline constexpr std::uint32_t chart2d_spectro = djb2("chart2d_spectro");
inline constexpr std::uint32_t chart1d_synoptic = djb2("chart1d_synoptic");
inline constexpr std::uint32_t chart2d_xcorr = djb2("chart2d_xcorr");
inline constexpr std::uint32_t chart_set = djb2("chart_set");
inline constexpr std::uint32_t chart_save = djb2("chart_save");
inline constexpr std::uint32_t page_new_page = djb2("page_new_page");
inline constexpr std::uint32_t page_del_page = djb2("page_del_page");
inline constexpr std::uint32_t page_set_page = djb2("page_set_page");
inline constexpr std::uint32_t obj2d_mark = djb2("obj2d_mark");
inline constexpr std::uint32_t obj2d_flag = djb2("obj2d_flag");
inline constexpr std::uint32_t obj2d_text = djb2("obj2d_text");
inline constexpr std::uint32_t obj2d_rectangle = djb2("obj2d_rectangle");
inline constexpr std::uint32_t obj2d_datatip = djb2("obj2d_datatip");
inline constexpr std::uint32_t obj2d_circle = djb2("obj2d_circle");
inline constexpr std::uint32_t obj2d_legend = djb2("obj2d_legend");
inline constexpr std::uint32_t misc_bookmark = djb2("misc_bookmark");
inline constexpr std::uint32_t misc_close = djb2("misc_close");
inline constexpr std::uint32_t misc_reset = djb2("misc_reset");
inline constexpr std::uint32_t misc_set = djb2("misc_set");
inline constexpr std::uint32_t app_info = djb2("app_info");
inline constexpr std::uint32_t app_selfie = djb2("app_selfie");
inline constexpr std::uint32_t app_error = djb2("app_error");
inline constexpr std::uint32_t app_exit = djb2("app_exit");
}  // namespace id

// The identifiers as published to the user interface.
static_assert(id::chart2d_bode == 0x28a371ec);
static_assert(id::chart2d_bool == 0x28a370ce);
static_assert(id::chart2d_cross == 0x3cff593e);
static_assert(id::chart2d_fft == 0x2fc6f294);
static_assert(id::chart2d_heatmap == 0x5490a9c4);
static_assert(id::chart2d_hist == 0x28a44086);
static_assert(id::chart2d_line == 0x28a6716e);
static_assert(id::chart3d_line == 0x70f7756f);
static_assert(id::chart3d_mesh == 0x70f80332);
static_assert(id::chart2d_spectro == 0x0c8c01ac);
static_assert(id::chart1d_synoptic == 0x7f14d026);
static_assert(id::chart2d_xcorr == 0x3e550f34);
static_assert(id::chart_set == 0x406c0af4);
static_assert(id::chart_save == 0x4ded79d7);
static_assert(id::page_new_page == 0x2f107799);
static_assert(id::page_del_page == 0x082afa28);
static_assert(id::page_set_page == 0x7a1d0f87);
static_assert(id::obj2d_mark == 0x70fb82be);
static_assert(id::obj2d_flag == 0x70fbf7a7);
static_assert(id::obj2d_text == 0x71081a56);
static_assert(id::obj2d_rectangle == 0x7d8e52aa);
static_assert(id::obj2d_datatip == 0x7eab3876);
static_assert(id::obj2d_circle == 0x98f88b79);
static_assert(id::obj2d_legend == 0x9b8ba22a);
static_assert(id::misc_bookmark == 0x84577af2);
static_assert(id::misc_close == 0x91bf3c78);
static_assert(id::misc_reset == 0x92f5119b);
static_assert(id::misc_set == 0xe4dda76c);
static_assert(id::app_info == 0x6a3af575);
static_assert(id::app_selfie == 0xd64a1e0b);
static_assert(id::app_error == 0xb263c3e3);
static_assert(id::app_exit == 0x6a40e99b);

// Layouts shared by separately built code.
static_assert(sizeof(dto_error_t) == error_text_size);
static_assert(sizeof(dto_exit_t) == error_text_size);
static_assert(offsetof(dto_misc_t, arg) == 8);
static_assert(offsetof(dto_misc_t, text) == 40);
static_assert(sizeof(dto_misc_t) == 40 + misc_text_size);
static_assert(offsetof(dto_page_t, name) == 8);
static_assert(sizeof(dto_page_set_page_t) == 16);
static_assert(offsetof(dto_chart_save_t, size) == 8 + save_path_size);
static_assert(offsetof(dto_chart_set_chart_t, fit) == 56);
static_assert(offsetof(dto_chart_set_chart_t, xlabel) == 57);
static_assert(sizeof(dto_vector_t) == sizeof(trenka::shared_vector<double>) + 16);
static_assert(offsetof(dto_chart_t, ival) == 8);
static_assert(offsetof(dto_chart_t, dval) == 40);
static_assert(offsetof(dto_chart_t, side) == 72);
static_assert(offsetof(dto_chart_t, flags) == 80);
static_assert(offsetof(dto_chart_t, style) == 88);
static_assert(offsetof(dto_chart_t, full_name) == 96);
static_assert(offsetof(dto_obj2d_t, red) == 64);
static_assert(offsetof(dto_obj2d_t, text) == 84);

// Copies text into a zero-padded field of N bytes, keeping the terminating
// zero: a longer text is cut at a UTF-8 character boundary. Returns false when
// the text was cut.
template <std::size_t N>
bool copy_text(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  std::size_t n = text.size();
  bool whole = true;
  if (n > N - 1) {
    n = N - 1;
    // Step back over continuation bytes so no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    whole = false;
  }
  std::size_t i = 0;
  for (; i < n; ++i) field[i] = text[i];
  for (; i < N; ++i) field[i] = '\0';
  return whole;
}

}  // namespace trenka::ilc
