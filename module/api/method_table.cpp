// The module's 98 functions, in table order.

#include "module/api/functions.h"
#include "module/api/keyword_method.h"

namespace morvit::fn {

namespace {

// Positional entries are called with (self, args) only.
template <native_t F>
PyObject* positional(PyObject* self, PyObject* args) {
  // Adapts a three-argument native function to the two-argument METH_VARARGS signature. kwargs is
  // always passed as nullptr, so a function reached through this path must read null as "no
  // keywords". Python itself refuses keyword arguments to a METH_VARARGS entry with a TypeError
  // before F runs, so keywords can't be silently dropped.
  return F(self, args, nullptr);
}

// Entries with this flag receive self, the positional tuple and the keyword dict. Their function
// pointer comes from with_keywords<fn>(), and the table stores its result as the entry's function.
constexpr int pk = METH_VARARGS | METH_KEYWORDS;
// Entries with this flag receive self and the positional tuple only. The math functions use it
// because common_unary reads nothing but the tuple.
constexpr int p = METH_VARARGS;

}  // namespace

// Fills PyMethodDef's fields in declaration order: name, function, flags, documentation.
#define OMBRIX_PK(name, fn, doc) \
  { name, with_keywords<fn>(), pk, doc }
// positional<fn> already has the PyCFunction signature, so it goes into the table without a cast.
#define OMBRIX_P(name, fn, doc) \
  { name, positional<fn>, p, doc }

// The Python name is the first field and often differs from the C function: find runs find_series,
// save runs chart_save and merge runs merge_into_compatible, so search by the quoted name.
// Functions are looked up by name, and order only matters for the count check below. A repeated
// name would not fail, because the functions are added to the module one by one and the later
// entry would replace the earlier. The entry of nulls ends the table and must stay last.
PyMethodDef method_table[] = {
    OMBRIX_P("callback", callback, "Internal use only"),
    // Every argument of exit is ignored, keywords too.
    OMBRIX_PK("exit", app_exit, "Exit application"),
    OMBRIX_PK("selfie", app_selfie, "Take screenshot of application window"),
    OMBRIX_PK(
        "export_to_file", export_to_file,
        "Export a ombrix.Container or a list of ombrix.TimeSeries objects to a delimiter-separated values file"),
    OMBRIX_P("create_array", create_array,
             "Create new ombrix.Array from a capsule (containing a pointer to the data) and its number of "
             "elements. The new instance will retain the ownership of the pointer"),
    OMBRIX_P("create_array_random", create_array_random, "Create new ombrix.Array object with random values between -1.0 and 1.0"),
    OMBRIX_P("create_array_ones", create_array_ones, "Create new ombrix.Array object with all values set to 1.0"),
    OMBRIX_P("create_array_zeros", create_array_zeros, "Create new ombrix.Array object with all values set to 0.0"),
    OMBRIX_P("create_from_clipboard", create_from_clipboard, "Create new ombrix.Container object from clipboard content"),
    OMBRIX_PK("create_chirp", create_chirp, "Create new ombrix.TimeSeries object with a chirp signal in the y-axis"),
    OMBRIX_PK("create_const", create_const, "Create new ombrix.TimeSeries object with a constant value in the y-axis"),
    OMBRIX_PK("create_ramp", create_ramp, "Create new ombrix.TimeSeries object with a ramp signal in the y-axis"),
    OMBRIX_PK("create_random", create_random, "Create new ombrix.TimeSeries object with a random values in the y-axis"),
    OMBRIX_PK("create_sine", create_sine, "Create new ombrix.TimeSeries object with a sine wave in the y-axis"),
    OMBRIX_PK("create_step", create_step, "Create new ombrix.TimeSeries object with a step signal in the y-axis"),
    OMBRIX_PK("create_mesh_sinc", create_mesh_sinc, "Create new ombrix.Mesh object with the sinc function values in the y-axis"),
    OMBRIX_PK("find_by_ratio", find_by_ratio, "Find compatible ombrix.Container for merging"),
    OMBRIX_P("find", find_series, "Find first ombrix.TimeSeries using regular expression"),
    OMBRIX_P("list", list_series, "List all ombrix.TimeSeries using regular expression"),
    OMBRIX_PK("get_config", get_config, "Get configuration parameter"),
    OMBRIX_PK("set_config", set_config, "Set configuration parameter"),
    OMBRIX_PK("bookmark", misc_bookmark, "Insert bookmark in the horizontal scrollbar"),
    OMBRIX_PK("close", misc_close, "Close pages or charts"),
    OMBRIX_PK("reset", misc_reset, "Reset global parameters"),
    OMBRIX_P("set", misc_set, "Set global parameters"),
    OMBRIX_PK("save", chart_save, "Save chart to file"),
    OMBRIX_PK("set_chart", chart_set, "Set chart parameters"),
    OMBRIX_PK("synoptic", chart_synoptic, "Create an empty chart for displaying synoptic objects"),
    OMBRIX_PK("bode", chart_bode, "Plot the Bode Diagram from input and output ombrix.TimeSeries objects"),
    OMBRIX_PK("boolplot", chart_bool, "Plot a ombrix.TimeSeries object interpreting its data as boolean"),
    OMBRIX_PK("crossplot", chart_cross, "Plot a ombrix.TimeSeries object against another one"),
    OMBRIX_PK("scatterplot", chart_scatterplot, "Plot each sample of a ombrix.TimeSeries object as a disconnected dot"),
    OMBRIX_PK("fft", chart_fft, "Plot the Fast Fourier Transform of a ombrix.TimeSeries object"),
    OMBRIX_PK("heatmap", chart_heatmap, "Plot heatmap between two ombrix.TimeSeries objects"),
    OMBRIX_PK("hist", chart_hist, "Plot the histogram of a ombrix.TimeSeries object"),
    OMBRIX_PK("plot", chart_plot, "Plot ombrix.TimeSeries against time"),
    OMBRIX_PK("spectrogram", chart_spectrogram, "Plot the spectrogram of a ombrix.TimeSeries"),
    OMBRIX_PK("xcorrplot", chart_xcorr, "Plot the cross-correlation between two ombrix.TimeSeries objects"),
    OMBRIX_PK("plot3d", chart_plot3d, "Plot ombrix.TimeSeries in 3d projection"),
    OMBRIX_PK("mesh", chart_mesh, "Plot the surface of a ombrix.Mesh object"),
    OMBRIX_PK("circle", obj2d_circle, "Create a circle in a chart"),
    OMBRIX_PK("datatip", obj2d_datatip, "Create a datatip in a chart"),
    OMBRIX_PK("flag", obj2d_flag, "Create a flag in all charts"),
    OMBRIX_PK("mark", obj2d_mark, "Create a mark in all charts"),
    OMBRIX_PK("legend", obj2d_legend, "Setup the legend in a chart"),
    OMBRIX_PK("rectangle", obj2d_rectangle, "Create a rectangle in a chart"),
    OMBRIX_PK("text", obj2d_text, "Create a text in a chart"),
    OMBRIX_PK("angular_distance", angular_distance, "Minimum distance between two angles"),
    OMBRIX_P("derivative", derivative, "Discrete derivative"),
    OMBRIX_P("integral", integral, "Discrete integration (numerical quadrature), calculated using the trapezoidal rule"),
    OMBRIX_P("diff", diff, "Differences between adjacent elements"),
    OMBRIX_P("accumulate", accumulate, "The nth element is the sum of the 1...n elements of the argument"),
    OMBRIX_PK("unpack", unpack,
              "Unpack values, selecting the desired bits and applying offset and resolution (bit extraction)"),
    OMBRIX_PK("debounce", debounce,
              "Debounce. Persistences should be provided in the same unit of the argument's time vector"),
    OMBRIX_PK("hysteresis", hysteresis,
              "Output 1 if the argument is bigger than the upper threshold and 0 if the argument is smaller "
              "than the lower threshold"),
    OMBRIX_PK("clamp", clamp,
              "If argument is less than lower limit, returns lower limit; otherwise if argument is greater "
              "than upper limit, returns higher limit; otherwise returns argument"),
    OMBRIX_PK("drop", drop, "Drop elements within either of the specified limits"),
    OMBRIX_PK("in_range", in_range, "Check whether argument is within boundaries"),
    OMBRIX_PK("stale", stale, "Check whether argument has been the same in the previous samples"),
    OMBRIX_PK("lowpass", lowpass, "Low-pass filter"),
    OMBRIX_PK("highpass", highpass, "High-pass filter"),
    OMBRIX_PK("lerp", lerp, "Linear interpolation"),
    OMBRIX_PK("lut1d", lut1d, "Lookup table interpolation (1D)"),
    OMBRIX_PK("lut2d", lut2d, "Lookup table interpolation (2D)"),
    OMBRIX_PK("insight", insight, "List events that happened before rising edge of the input"),
    OMBRIX_PK("fftdata", fftdata, "Calculate FFT data"),
    OMBRIX_PK("heatmapdata", heatmapdata, "Calculate heatmap data"),
    OMBRIX_PK("histdata", histdata, "Calculate histogram data"),
    OMBRIX_P("estimate_sampling_frequency", estimate_sampling_frequency, "Estimate each sample frequency"),
    OMBRIX_P("estimate_sampling_period", estimate_sampling_period, "Estimate each sample period"),
    OMBRIX_P("fit_linear", fit_linear, "Linear curve fit: Y = A*X + B"),
    OMBRIX_P("fit_exp", fit_exp, "Exponential curve fit: Y = A * exp(B*X)"),
    OMBRIX_P("fit_polynomial", fit_polynomial, "Polynomial curve fit: Y = B0 + B1*X + B2*X^2 + ...  + Bn*X^n"),
    OMBRIX_P("convert", convert, "Convert between units"),
    OMBRIX_P("cos", math_cos, "Cosine (radians)"),
    OMBRIX_P("sin", math_sin, "Sine (radians)"),
    OMBRIX_P("tan", math_tan, "Tangent (radians)"),
    OMBRIX_P("cosd", math_cosd, "Cosine (degrees)"),
    OMBRIX_P("sind", math_sind, "Sine (degrees)"),
    OMBRIX_P("tand", math_tand, "Tangent (degrees)"),
    OMBRIX_P("acos", math_acos, "Arc cosine (radians)"),
    OMBRIX_P("asin", math_asin, "Arc sine (radians)"),
    OMBRIX_P("atan", math_atan, "Arc tangent (radians)"),
    OMBRIX_P("acosd", math_acosd, "Arc cosine (degrees)"),
    OMBRIX_P("asind", math_asind, "Arc sine (degrees)"),
    OMBRIX_P("atand", math_atand, "Arc tangent (degrees)"),
    OMBRIX_P("ceil", math_ceil, "Computes the smallest integer value not less than argument"),
    OMBRIX_P("floor", math_floor, "Computes the largest integer value not greater than argument"),
    OMBRIX_P("round", math_round,
                   "Computes the nearest integer value to arg (in floating-point format), rounding halfway cases "
                   "away from zero"),
    OMBRIX_P("trunc", math_trunc, "Computes the nearest integer not greater in magnitude than the argument"),
    OMBRIX_P("exp", math_exp, "Power of base e"),
    OMBRIX_P("sqrt", math_sqrt, "Square root"),
    OMBRIX_P("log", math_log, "Natural logarithm (base e)"),
    OMBRIX_P("log10", math_log10, "Logarithm of base 10"),
    OMBRIX_PK("merge", merge_into_compatible, "Find compatible ombrix.Container and merge file into it"),
    OMBRIX_PK("set_page", page_set_page, "Set page parameters"),
    OMBRIX_PK("new_page", page_new_page, "Create page"),
    OMBRIX_PK("del_page", page_del_page, "Remove page"),
    {nullptr, nullptr, 0, nullptr}};

#undef OMBRIX_PK
#undef OMBRIX_P

// Compares the 98 function entries plus the closing null entry with method_count + 1. Adding or
// removing an entry without changing method_count stops compilation. Here 98 entries plus the end
// marker make 99, so method_count must be 98 for this file to build.
static_assert(sizeof(method_table) / sizeof(method_table[0]) == method_count + 1);

}  // namespace morvit::fn
