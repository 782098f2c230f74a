#pragma once
// Buffers of x that readers hand to several series and may hand out again: a
// file's time column read once, the sample index 0, 1, ... of one length.
// Holders never write into them in place; a writer takes a copy first (see
// TimeSeries::own_x), so a later load still gets the values the source gives.
#include "base/services/shared_vector.h"

namespace morvit {

// Notes v's buffer as a source buffer for as long as it lives (a deferred
// index has none to note).
void keep_source(const trenka::shared_vector<double>& v);
// A reader keeps v (a source buffer from then on) for its own loads, or lets
// go of it: these holders hold no samples of a series.
void add_reader_hold(const trenka::shared_vector<double>& v);
void drop_reader_hold(const trenka::shared_vector<double>& v);
// A source buffer no reader holds stops being one (its readers' caches no
// longer hand it out), so that its holders may write into it in place.
void forget_source(const trenka::shared_vector<double>& v);
// -1 when v's buffer is no source buffer, else the holders readers keep (0
// for a deferred sample index: it stands for the shared one). Builds nothing.
long source_holds(const trenka::shared_vector<double>& v);
inline bool is_source(const trenka::shared_vector<double>& v) { return source_holds(v) >= 0; }

}  // namespace morvit
