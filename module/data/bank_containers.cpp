// Container creators and the compatibility lookup. A creator catches what the
// reader choice and the scan throw and turns it into its Python error; nothing
// is registered after a failure.
#include <Python.h>

#include <algorithm>
#include <string>

#include "module/data/bank.h"
#include "module/data/container.h"
#include "module/data/readers/reader.h"
#include "module/data/readers/reader_clipboard.h"
#include "module/data/readers/reader_unpacked.h"
#include "module/data/report.h"
#include "platform/clipboard/clipboard.h"

namespace morvit::rd {

// emplace leaves an existing entry in place when the id is already present.
void Bank::register_container(const std::shared_ptr<Container>& c) {
  std::lock_guard<std::mutex> held(lock);
  containers.emplace(c->id, c);
}

// With registered false, the container is neither unpacked nor entered in the bank;
// find_compatible uses it this way as a throwaway probe. Any std::exception from the reader choice
// becomes a Python Exception naming the path, and null is returned.
std::shared_ptr<Container> Bank::create_container_from_file(std::string_view path, bool registered) {
  trace_scope traced("create_container_from_file");
  try {
    auto reader = create_reader_from_file(path);
    auto c = std::make_shared<Container>();
    c->insert_reader(std::move(reader), registered);
    if (registered) {
      c->unpack();
      register_container(c);
    }
    return c;
  } catch (const std::exception& e) {
    raise_error(PyExc_Exception, "Error while loading file '{:s}': {:s}", std::string(path), e.what());
  }
  return nullptr;
}

// This variant always unpacks and registers the container.
std::shared_ptr<Container> Bank::create_container_from_file(std::string_view path, std::string_view plugin) {
  trace_scope traced("create_container_from_file");
  try {
    auto reader = create_reader_from_file(path, plugin);
    auto c = std::make_shared<Container>();
    c->insert_reader(std::move(reader), true);
    c->unpack();
    register_container(c);
    return c;
  } catch (const std::exception& e) {
    raise_error(PyExc_Exception, "Error while loading file '{:s}' with plugin '{:s}': {:s}", std::string(path),
                std::string(plugin), e.what());
  }
  return nullptr;
}

// The real-time container is registered without being unpacked.
std::shared_ptr<Container> Bank::create_container_from_realtime(std::string_view plugin) {
  trace_scope traced("create_container_from_realtime");
  try {
    auto reader = create_reader_from_realtime(plugin);
    auto c = std::make_shared<Container>();
    c->insert_reader(std::move(reader), true);
    register_container(c);
    return c;
  } catch (const std::exception& e) {
    raise_error(PyExc_Exception, "Error while loading data from real-time source with plugin '{:s}': {:s}",
                std::string(plugin), e.what());
  }
  return nullptr;
}

std::shared_ptr<Container> Bank::create_container_from_clipboard() {
  const ombrix::clipboard::text_t got = ombrix::clipboard::read_text();
  // The no_clipboard case is checked before the try block. Any other status that is not ok gives a
  // different message below.
  if (got.status == ombrix::clipboard::status_t::no_clipboard) {
    raise_error(PyExc_Exception, "Could not open clipboard");
    return nullptr;
  }
  try {
    if (got.status != ombrix::clipboard::status_t::ok) {
      raise_error(PyExc_Exception, "Could not open read clipboard");
      return nullptr;
    }
    char delimiter = 0;
    // The delimiters are probed in the order tab, comma, semicolon, pipe, and the first one the
    // probe accepts is used; 0 means none was accepted.
    for (char d : {'\t', ',', ';', '|'}) {
      if (ReaderClipboard::probe(got.text, d)) {
        delimiter = d;
        break;
      }
    }
    if (delimiter == 0) {
      raise_error(PyExc_Exception, "Clipboard data is not compatible with any built-in loaders");
      return nullptr;
    }
    auto reader = std::make_shared<ReaderClipboard>(got.text, delimiter);
    auto c = std::make_shared<Container>();
    c->insert_reader(reader, true);
    reader->text = {};  // the text goes with this call
    c->unpack();
    register_container(c);
    return c;
  } catch (const std::exception&) {
    raise_error(PyExc_Exception, "Error while reading data from clipboard");
  }
  return nullptr;
}

// Loads the file into an unregistered container, then returns the first registered container, in
// the map's own order, that holds at least `ratio` of the file's top-level names. For example, if
// 3 of 4 names are found, 0.75 passes a ratio of 0.7. A file that has no names gives null.
std::shared_ptr<Container> Bank::find_compatible(std::string_view path, double ratio) {
  const std::shared_ptr<Container> t = create_container_from_file(path, false);
  if (!t) return nullptr;
  std::vector<std::string> names;
  names.reserve(t->family.size());
  for (const auto& [name, s] : t->family) names.push_back(name);
  if (names.empty()) return nullptr;
  for (const auto& [id, c] : containers) {
    if (!c) continue;
    std::size_t hits = 0;
    for (const auto& name : names) {
      // find returns a weak pointer, and a hit counts only while it has not expired.
      if (!c->find(name).expired()) ++hits;
    }
    if (static_cast<double>(hits) / static_cast<double>(names.size()) >= ratio) return c;
  }
  return nullptr;
}

namespace {

// Derived series chains deeper than this are no unpack table's.
constexpr int max_derived_depth = 16;

}  // namespace

std::shared_ptr<const TimeSeries> reading_series(const TimeSeries& s) {
  // The aliasing constructor gives a pointer to s that owns nothing, so the caller's s must
  // outlive a result that still points at it.
  std::shared_ptr<const TimeSeries> at(std::shared_ptr<const TimeSeries>(), &s);
  // Follows the chain of derived series through the source held by each ReaderUnpacked, for at
  // most max_derived_depth steps. For example, s cut from t, and t cut from u where u is not
  // derived, yields u. An expired source yields empty, and a first reader of another kind stops
  // the walk at the current series.
  for (int depth = 0; at && at->derived && depth < max_derived_depth; ++depth) {
    const auto* unpacked =
        at->readers.empty() ? nullptr : dynamic_cast<const ReaderUnpacked*>(at->readers.front().get());
    if (unpacked == nullptr) break;
    at = unpacked->source.lock();
  }
  return at;
}

// Matches by reader pointer identity: a container qualifies when any of its readers is one of the
// reading series' readers. The scan runs under the bank's lock.
std::shared_ptr<Container> Bank::container_of(const TimeSeries& s) {
  const std::shared_ptr<const TimeSeries> reading = reading_series(s);
  if (!reading || reading->readers.empty()) return nullptr;
  std::lock_guard<std::mutex> held(lock);
  for (const auto& [id, c] : containers) {
    if (!c) continue;
    for (const auto& reader : c->readers) {
      if (std::find(reading->readers.begin(), reading->readers.end(), reader) != reading->readers.end()) return c;
    }
  }
  return nullptr;
}

}  // namespace morvit::rd
