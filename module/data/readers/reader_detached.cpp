/*
 * Fills a load request from the x and y arrays of a series object, through a reader built with an
 * empty path.
 */
#include "module/data/readers/reader_detached.h"

#include "module/data/buffers/records.h"

namespace morvit::rd {

ReaderDetached::ReaderDetached(TimeSeriesObject* object) : Reader({}), series_object(object) {}

void ReaderDetached::load(rto_t& request) {
  // Without an object, the request stays as it is.
  if (series_object == nullptr) return;
  ArrayObject* xa = as_array(series_object->xdata);
  ArrayObject* ya = as_array(series_object->ydata);
  if (xa == nullptr || ya == nullptr) return;
  request.x = xa->data;
  request.y = ya->data;
}

}  // namespace morvit::rd
