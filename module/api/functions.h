/*
 * Declares the native functions that the module exposes to Python, grouped by area, together with
 * the method table that lists them and its entry count. Every function has the (self, args,
 * kwargs) shape named by native_t, which is also the shape with_keywords accepts when it casts a
 * function to PyCFunction for a METH_VARARGS | METH_KEYWORDS table entry. The 98 declarations here
 * match method_count one for one, so adding or removing a declaration without changing the table
 * and the count puts them out of step.
 */
#pragma once
// The native functions behind the module functions of this folder. Each takes
// (self, args, kwargs) and returns a new reference, or null with a Python
// error set; none lets a native exception out.
#include <Python.h>

namespace morvit::fn {

using native_t = PyObject* (*)(PyObject* self, PyObject* args, PyObject* kwargs);

// Configuration.
PyObject* get_config(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* set_config(PyObject* self, PyObject* args, PyObject* kwargs);

// The user interface's handler and the application, misc and page commands;
// each is named by the message it sends.
PyObject* callback(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* app_exit(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* app_selfie(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_bookmark(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_close(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_reset(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* misc_set(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* page_set_page(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* page_new_page(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* page_del_page(PyObject* self, PyObject* args, PyObject* kwargs);

// Charts, chart saving and settings, and chart objects; each is named by the
// message it sends.
PyObject* chart_save(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_set(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_synoptic(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_bode(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_bool(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_cross(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_scatterplot(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_fft(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_heatmap(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_hist(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_plot(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_spectrogram(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_xcorr(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_plot3d(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* chart_mesh(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* obj2d_circle(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* obj2d_datatip(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* obj2d_flag(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* obj2d_mark(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* obj2d_legend(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* obj2d_rectangle(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* obj2d_text(PyObject* self, PyObject* args, PyObject* kwargs);

// Arrays over a caller's buffer.
PyObject* create_array(PyObject* self, PyObject* args, PyObject* kwargs);

// Creators and unit conversion.
PyObject* create_array_random(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_array_ones(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_array_zeros(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_from_clipboard(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_chirp(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_const(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_ramp(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_random(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_sine(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_step(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_mesh_sinc(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* convert(PyObject* self, PyObject* args, PyObject* kwargs);

// Bank lookups.
PyObject* find_by_ratio(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* merge_into_compatible(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* find_series(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* list_series(PyObject* self, PyObject* args, PyObject* kwargs);

// Element math functions on arrays and series.
PyObject* math_cos(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_sin(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_tan(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_cosd(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_sind(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_tand(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_acos(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_asin(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_atan(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_acosd(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_asind(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_atand(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_ceil(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_floor(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_round(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_trunc(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_exp(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_sqrt(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_log(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* math_log10(PyObject* self, PyObject* args, PyObject* kwargs);

// Signal functions on one series (angular_distance: on two).
PyObject* angular_distance(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* derivative(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* integral(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* diff(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* accumulate(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* unpack(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* debounce(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hysteresis(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* clamp(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* drop(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* in_range(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* stale(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* lowpass(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* highpass(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* lerp(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* estimate_sampling_frequency(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* estimate_sampling_period(PyObject* self, PyObject* args, PyObject* kwargs);
// Lookup tables and event insight.
PyObject* lut1d(PyObject* self, PyObject* args, PyObject* kwargs);
// lut2d takes in1, in2, bp1, bp2, val and an optional clip flag that defaults to True. It builds
// the table first, then checks and loads both inputs, and makes its result through
// create_timeseries_merged. It raises ValueError when either input has no samples. Each output
// value is the table interpolated at the two inputs' samples found at that output's x.
PyObject* lut2d(PyObject* self, PyObject* args, PyObject* kwargs);
// insight requires event and pool and takes an optional window that defaults to 10 seconds. It
// raises TypeError unless event is a TimeSeries and pool is a Container, and it raises Exception
// when the event has fewer than two rising edges. It reports each finding through notice only
// after every series has been scanned, and it returns None.
PyObject* insight(PyObject* self, PyObject* args, PyObject* kwargs);
// Fits and the numbers behind the spectrum, histogram and heat-map charts.
PyObject* fftdata(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* heatmapdata(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* histdata(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* fit_linear(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* fit_exp(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* fit_polynomial(PyObject* self, PyObject* args, PyObject* kwargs);
// Export to delimited file.
PyObject* export_to_file(PyObject* self, PyObject* args, PyObject* kwargs);

// The module's method table: 98 entries and the closing empty one.
extern PyMethodDef method_table[];
// This must equal the number of named entries in method_table, so the array holds method_count + 1
// slots.
inline constexpr int method_count = 98;

}  // namespace morvit::fn
