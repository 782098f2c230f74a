// ombrix.Model: construction, text form and the methods get, set, link, load,
// codegen, run and validate over the block library's models.
//
//   Model()      -> root subsystem "mainsys"
//   Model(path)  -> json::load: the file brings its own blocks
//   validate     -> IMetaModel::process, its code raised through one table
//   codegen      -> validate -> coder_c / coder_py into a folder
//   run          -> validate -> build_exec -> IExecModel::run -> take_result
//
// Every method runs under the interpreter lock on the calling thread, the
// simulation included; the block library may evaluate Python expressions
// meanwhile.
#include "module/api/model_type.h"

#include <cfloat>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "base/services/format.h"
#include "base/services/ilc.h"
#include "base/services/log.h"
#include "base/services/timer.h"
#include "module/api/array_engine.h"
#include "module/api/array_type.h"
#include "module/api/convert.h"
#include "module/api/guard.h"
#include "module/api/keyword_method.h"
#include "module/api/result_type.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/report.h"
#include "blocks/blocks.h"
#include "blocks/result_text.h"
#include "blocks/run_result.h"

namespace morvit::fn {

namespace {

// Every new Model starts with this flags value. The flags field sits at the same offset as
// Result's, as the static_assert below requires.
constexpr std::uint64_t flags_new_model = 9;

// Valid only for objects of model_type, which every method here receives as self.
ModelObject* record(PyObject* o) { return reinterpret_cast<ModelObject*>(o); }

// The keys of get: block geometry and colour, port counts, model times.
enum class key_kind_t { geometry, color, inports, outports, model };

// A key of get: kind selects where the value comes from, and slot picks the element of geometry()
// or color(). slot is 0 and unused for the other kinds.
struct model_key_t {
  std::string_view name;
  key_kind_t kind;
  std::size_t slot;  // element of the geometry or colour array
};

// Block keys need an id and model keys must come without one; model_get enforces this pairing
// after the lookup.
constexpr model_key_t model_keys[] = {
    {"x", key_kind_t::geometry, 0},
    {"y", key_kind_t::geometry, 1},
    {"width", key_kind_t::geometry, 2},
    {"height", key_kind_t::geometry, 3},
    {"red", key_kind_t::color, 0},
    {"green", key_kind_t::color, 1},
    {"blue", key_kind_t::color, 2},
    {"inportCount", key_kind_t::inports, 0},
    {"outportCount", key_kind_t::outports, 0},
    {"ti", key_kind_t::model, 0},
    {"tf", key_kind_t::model, 0},
    {"ts", key_kind_t::model, 0},
};

// Found by the name hash, then compared as text, so that a key whose hash
// collides with a known one is still unknown.
const model_key_t* find_key(std::string_view key) {
  // Uses the same lookup as the kind table of Model.create: the hash is computed once, the scan is
  // linear and the text is compared last.
  const std::uint32_t hash = trenka::ilc::djb2(key);
  for (const model_key_t& k : model_keys) {
    if (trenka::ilc::djb2(k.name) == hash && k.name == key) return &k;
  }
  return nullptr;
}

// The Python exception of each meta-processing code; the texts are the block
// library's. Codes not listed are unknown errors.
struct validation_error_t {
  // type holds the address of the PyExc_ variable, whose value is read only when the error is
  // raised.
  result_t code;
  PyObject** type;
};

// Structural faults map to Exception, bad values and properties to ValueError, and failed
// expression evaluation to RuntimeError. raise_processing_error scans the table in order.
const validation_error_t validation_errors[] = {
    {trenka::result::algebraic_loop, &PyExc_Exception},
    {trenka::result::disconnected_cast, &PyExc_Exception},
    {trenka::result::disconnected_from, &PyExc_Exception},
    {trenka::result::disconnected_goto, &PyExc_Exception},
    {trenka::result::disconnected_port, &PyExc_Exception},
    {trenka::result::target_in_use, &PyExc_ValueError},
    {trenka::result::dimensions_mismatch, &PyExc_ValueError},
    {trenka::result::too_many_inports, &PyExc_ValueError},
    {trenka::result::invalid_properties, &PyExc_ValueError},
    {trenka::result::expression_type_cast, &PyExc_ValueError},
    {trenka::result::expression_evaluation, &PyExc_RuntimeError},
    {trenka::result::bad_sampling_period, &PyExc_ValueError},
    {trenka::result::bad_time_range, &PyExc_ValueError},
};

// Processes the model; false with the code's error raised.
bool validate_model(ModelObject* self) {
  // process runs the block library's meta-processing over the whole model. Its refusal text,
  // possibly empty, is added to the message.
  const result_t code = self->meta_model->process();
  if (code == trenka::result::ok) return true;
  raise_processing_error(code, self->meta_model->refusal());
  return false;
}

// Returns null with ValueError set when no block has the id; callers pass only non-zero ids.
trenka::IMetaBlock* find_block_or_raise(ModelObject* self, unsigned long long id) {
  trenka::IMetaBlock* block = self->meta_model->find_block(id);
  if (block == nullptr) raise_error(PyExc_ValueError, "There's no block with id '{:d}'", id);
  return block;
}

PyObject* new_model(PyTypeObject* type, PyObject*, PyObject*) {
  // tp_alloc gives raw memory, so the C++ members are built in place with placement new before
  // anything, dealloc_model included, can use or destroy them.
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  ModelObject* self = record(o);
  new (&self->exec_model) std::shared_ptr<trenka::IExecModel>();
  new (&self->meta_model) std::shared_ptr<trenka::IMetaModel>();
  new (&self->properties) std::shared_ptr<trenka::PropertiesModel>();
  new (&self->path) std::string();
  self->flags = flags_new_model;
  self->busy = false;
  // Made inside guard: if make_shared or a factory throws, made is null, and Py_DECREF runs
  // dealloc_model over the empty pointers built above.
  PyObject* made = guard(
      [&]() -> PyObject* {
        self->properties = std::make_shared<trenka::PropertiesModel>();
        self->exec_model = trenka::create_empty_exec_model();
        self->meta_model = trenka::create_empty_meta_model();
        // Both models hold one PropertiesModel, so links that link inserts into it are seen by
        // both.
        self->exec_model->set_properties(self->properties);
        self->meta_model->set_properties(self->properties);
        return o;
      },
      static_cast<PyObject*>(nullptr));
  if (made == nullptr) Py_DECREF(o);
  return made;
}

void dealloc_model(PyObject* o) {
  ModelObject* self = record(o);
  // Each destructor pairs with a placement new in new_model, and all of them run before tp_free
  // releases the memory.
  self->exec_model.~shared_ptr<trenka::IExecModel>();
  self->meta_model.~shared_ptr<trenka::IMetaModel>();
  self->properties.~shared_ptr<trenka::PropertiesModel>();
  // new_model does not build dict; Py_CLEAR accepts the null that tp_alloc's zeroed memory leaves
  // there.
  Py_CLEAR(self->dict);
  self->path.~basic_string();
  Py_TYPE(o)->tp_free(o);
}

// Keyword arguments are ignored.
int init_model(PyObject* o, PyObject* args, PyObject*) {
  return guard(
      [&]() -> int {
        ModelObject* self = record(o);
        const model_use_t use(*self);
        if (!use.acquired()) return -1;
        // args may be null. No positional argument makes an empty model holding a root subsystem
        // named mainsys.
        const Py_ssize_t n = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
        if (n == 0) {
          std::unique_ptr<trenka::IMetaBlock> root = trenka::factory::create("subsys");
          root->set_name("mainsys");
          self->meta_model->insert_block(std::move(root));
          return 0;
        }
        // More than one positional argument is refused before anything is read.
        if (n > 1) {
          raise_error(PyExc_Exception, "{:s}", "Invalid arguments for ombrix.Model");
          return -1;
        }
        std::string path;
        try {
          // unicode_to_string throws std::runtime_error for an argument it cannot convert, and
          // that is raised here as TypeError.
          path = unicode_to_string(PyTuple_GET_ITEM(args, 0));
        } catch (const std::runtime_error& e) {
          raise_error(PyExc_TypeError, "{:s}", e.what());
          return -1;
        }
        // The path is stored before loading, so it is kept, and reused by load, even when this
        // load fails.
        self->path = path;
        if (trenka::json::load(self->meta_model.get(), self->path) != trenka::result::ok) {
          raise_error(PyExc_Exception, "Error loading file '{:s}'", path);
          return -1;
        }
        return 0;
      },
      -1);
}

PyObject* repr_model(PyObject* o) {
  return guard(
      [&]() -> PyObject* {
        ModelObject* self = record(o);
        trenka::IMetaModel& meta = *self->meta_model;
        // Example: three blocks in two tiers loaded from model.json give "3 blocks, 2 tiers,
        // model.json". Tiers and zones are named only when there are more than 1.
        std::string text = trenka::fmt_ns::format("{:d} blocks", meta.blocks_end() - meta.blocks_begin());
        if (const std::uint64_t tiers = meta.tier_count(); tiers > 1)
          text += trenka::fmt_ns::format(", {:d} tiers", tiers);
        if (const std::uint64_t zones = meta.zone_count(); zones > 1)
          text += trenka::fmt_ns::format(", {:d} zones", zones);
        if (!self->path.empty()) text += ", " + self->path;
        // surrogateescape turns bytes of the path that are not valid UTF-8 into lone surrogates
        // instead of failing.
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* model_get(PyObject* o, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"key", "id", nullptr};
        const char* key = nullptr;
        unsigned long long id = 0;
        // key is required and id optional; id 0, the default, addresses the model rather than a
        // block.
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|K", const_cast<char**>(keywords), &key, &id)) return nullptr;
        ModelObject* self = record(o);
        trenka::IMetaBlock* block = nullptr;
        // The block is looked up before the key is checked, so a missing block is reported even
        // for an unknown key.
        if (id != 0 && (block = find_block_or_raise(self, id)) == nullptr) return nullptr;
        const model_key_t* k = find_key(key);
        const bool model_key = k != nullptr && k->kind == key_kind_t::model;
        // Model keys need id 0 and block keys a found block, so get("x") and get("ti", id=5) both
        // fail as unknown keys.
        if (k == nullptr || model_key != (block == nullptr)) {
          return raise_error(PyExc_ValueError, "Unknown key '{:s}'", key);
        }
        switch (k->kind) {
          case key_kind_t::geometry:
            return PyFloat_FromDouble(block->geometry()[k->slot]);
          case key_kind_t::color:
            return PyFloat_FromDouble(block->color()[k->slot]);
          case key_kind_t::inports:
            return PyLong_FromLong(block->inport_count());
          case key_kind_t::outports:
            return PyLong_FromLong(block->outport_count());
          case key_kind_t::model:
            break;
        }
        // Only the model keys ti, tf and ts reach here; each is read by name and returned as a
        // float.
        return PyFloat_FromDouble(static_cast<double>(self->meta_model->get_property(key)));
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* model_set(PyObject* o, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"id",    "x",    "y",  "width", "height", "red",
                                         "green", "blue", "ti", "tf",    "ts",     nullptr};
        unsigned long long id = 0;
        // FLT_MAX and DBL_MAX mark keywords not given, since the parser writes only the ones
        // passed.
        float xywh[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
        float rgb[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
        double times[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Kfffffffddd", const_cast<char**>(keywords), &id, &xywh[0],
                                         &xywh[1], &xywh[2], &xywh[3], &rgb[0], &rgb[1], &rgb[2], &times[0], &times[1],
                                         &times[2]))
          return nullptr;
        ModelObject* self = record(o);
        const model_use_t use(*self);
        if (!use.acquired()) return nullptr;
        // With an id, colour and geometry are each passed whole to the block's setters, including
        // the sentinels for keywords not given.
        if (id != 0) {
          trenka::IMetaBlock* block = find_block_or_raise(self, id);
          if (block == nullptr) return nullptr;
          block->set_color(rgb);
          block->set_geometry(xywh);
        }
        constexpr const char* time_keys[] = {"ti", "tf", "ts"};
        // Times apply with or without an id, each only when given; for example set(ts=0.01)
        // changes ts alone.
        for (std::size_t i = 0; i < 3; ++i) {
          if (times[i] != DBL_MAX) self->meta_model->set_property(time_keys[i], var_t(times[i]));
        }
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

// A port of a link as the block library stores it: a 16-bit signed integer.
bool port_in_range(int port, const char* name) {
  // The parser's "i" gives an int, so the range is checked here before the narrowing casts in
  // model_link: 40000 or -40000 is refused, while -1 is kept.
  if (port >= std::numeric_limits<std::int16_t>::min() && port <= std::numeric_limits<std::int16_t>::max()) {
    return true;
  }
  raise_error(PyExc_ValueError, "Argument '{:s}' must be between -32768 and 32767 ({:d} given)", name, port);
  return false;
}

PyObject* model_link(PyObject* o, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"blockFrom", "blockTo", "portFrom", "portTo", "name", nullptr};
        unsigned long long from = 0;
        unsigned long long to = 0;
        int port_from = 0;
        int port_to = 0;
        const char* name = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "KKii|s", const_cast<char**>(keywords), &from, &to, &port_from,
                                         &port_to, &name))
          return nullptr;
        // Ids are checked only against 0; the link goes into the shared properties without the
        // blocks being looked up.
        if (from == 0) return raise_error(PyExc_ValueError, "{:s}", "Cannot link from block id 0");
        if (to == 0) return raise_error(PyExc_ValueError, "{:s}", "Cannot link to block id 0");
        // Both ports are checked before the model is locked, portFrom first.
        if (!port_in_range(port_from, "portFrom") || !port_in_range(port_to, "portTo")) return nullptr;
        const model_use_t use(*record(o));
        if (!use.acquired()) return nullptr;
        record(o)->properties->insert_link(from, to, static_cast<std::int16_t>(port_from),
                                           static_cast<std::int16_t>(port_to), name != nullptr ? name : "");
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

// Positional arguments are accepted and ignored. A file already read gives a
// non-zero code and adds nothing: its ids are in the model.
PyObject* model_load(PyObject* o, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        ModelObject* self = record(o);
        const model_use_t use(*self);
        if (!use.acquired()) return nullptr;
        // The load's code is returned as an int rather than raised. It reads self->path again,
        // which is the path given to Model or empty.
        return PyLong_FromLong(trenka::json::load(self->meta_model.get(), self->path));
      },
      static_cast<PyObject*>(nullptr));
}

// The folder generated code goes to, made with its parents when missing.
void make_output_folder(const char* path) {
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing, and a folder that already
  // exists is no error.
  std::filesystem::create_directories(std::filesystem::path(path), ec);
  if (!ec) return;
  raise_error(PyExc_OSError, "Cannot create the folder '{:s}': {:s}", path, ec.message());
  // Thrown with the OSError already set, so codegen stops before any code is generated.
  throw python_error_t{};
}

PyObject* model_codegen(PyObject* o, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"lang", "path", nullptr};
        const char* lang = nullptr;
        const char* path = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ss", const_cast<char**>(keywords), &lang, &path))
          return nullptr;
        ModelObject* self = record(o);
        const model_use_t use(*self);
        // The lock is taken first, then the model is validated before the language is checked, so
        // an invalid model is reported even for an unsupported language.
        if (!use.acquired() || !validate_model(self)) return nullptr;
        // The comparison ignores case, so "C" and "Python" are accepted; anything else is refused
        // before the folder is made.
        const bool c = iequals(lang, "c");
        if (!c && !iequals(lang, "python")) return raise_error(PyExc_ValueError, "{:s}", "Language not supported");
        make_output_folder(path);
        const result_t code = c ? coder_c::generate_code(path, self->meta_model.get())
                                : coder_py::generate_code(path, self->meta_model.get());
        if (code != trenka::result::ok) return raise_error(PyExc_Exception, "{:s}", "Code generation has failed.");
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

// The result object comes straight from the execution model: nothing is
// taken from or left in __main__, so a user's own `mainsys` stays as it is
// and no other job can take this run's result.
PyObject* model_run(PyObject* o, PyObject*) {
  // The timer covers the whole call, including validation and a failing run.
  const trenka::utc::Timer timer("run");
  return guard(
      [&]() -> PyObject* {
        ModelObject* self = record(o);
        const model_use_t use(*self);
        if (!use.acquired() || !validate_model(self)) return nullptr;
        trenka::log::write(trenka::log::info, "Meta-processing was executed successfully");
        constexpr const char* failed = "Unknown error during execution";
        // A failure of build_exec, run or take_result is thrown with the same text. build_exec
        // fills the execution model that run then uses.
        if (self->meta_model->build_exec(self->exec_model.get()) != trenka::result::ok)
          throw std::runtime_error(failed);
        if (self->exec_model->run() != 0) throw std::runtime_error(failed);
        trenka::log::write(trenka::log::info, "Simulation was executed successfully");
        // The reference returned is the run's result object itself, handed to the caller.
        PyObject* result = self->exec_model->take_result();
        if (result == nullptr) throw std::runtime_error(failed);
        return result;
      },
      static_cast<PyObject*>(nullptr));
}

// A run's recorded series as a plain series over the run's own buffers: no
// sample is copied or passes through a Python object. The run's step times
// are one buffer that every series of the run holds, kept as a source buffer
// the way a file's time column is: a series writing into its x copies it
// first, and the others keep the step times.
PyObject* recorded_series(trenka::shared_vector<double> x, trenka::shared_vector<double> y) {
  return guard(
      [&]() -> PyObject* {
        // This happens while x is still held here, before it is moved into an array.
        keep_source(x);
        PyObject* made = create_timeseries();
        if (made == nullptr) return nullptr;
        auto* self = reinterpret_cast<TimeSeriesObject*>(made);
        // y is wrapped only when x was. If either fails, the made array and the series are
        // released and null is returned.
        PyObject* xa = array_from_vector(std::move(x));
        PyObject* ya = xa != nullptr ? array_from_vector(std::move(y)) : nullptr;
        if (ya == nullptr) {
          Py_XDECREF(xa);
          Py_DECREF(made);
          return nullptr;
        }
        // Py_XSETREF releases whatever create_timeseries left in each slot, and the series takes
        // over the new arrays' references.
        Py_XSETREF(self->xdata, xa);
        Py_XSETREF(self->ydata, ya);
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

// The block library makes a run's series through the module while it is loaded.
struct series_maker_registration_t {
  // Constructed when the module's statics are initialised, before any run can ask for a series,
  // and cleared again when they are destroyed.
  series_maker_registration_t() { trenka::exec::set_series_maker(recorded_series); }
  ~series_maker_registration_t() { trenka::exec::set_series_maker(nullptr); }
  series_maker_registration_t(const series_maker_registration_t&) = delete;
  series_maker_registration_t& operator=(const series_maker_registration_t&) = delete;
};
const series_maker_registration_t series_maker_registration;

PyObject* model_validate(PyObject* o, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        const model_use_t use(*record(o));
        if (!use.acquired() || !validate_model(record(o))) return nullptr;
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

// Methods taking keywords go through with_keywords. load takes a positional tuple, and run and
// validate take no arguments.
PyMethodDef model_methods[] = {
    {"get", with_keywords<model_get>(), METH_VARARGS | METH_KEYWORDS, "Get model or block parameters"},
    {"set", with_keywords<model_set>(), METH_VARARGS | METH_KEYWORDS, "Set model or block parameters"},
    {"create", with_keywords<model_create>(), METH_VARARGS | METH_KEYWORDS, "Create blocks"},
    {"link", with_keywords<model_link>(), METH_VARARGS | METH_KEYWORDS, "Link blocks"},
    {"load", model_load, METH_VARARGS, "Load model from file"},
    {"codegen", with_keywords<model_codegen>(), METH_VARARGS | METH_KEYWORDS, "Generate code from model"},
    {"run", model_run, METH_NOARGS, "Run simulation"},
    {"validate", model_validate, METH_NOARGS, "Validate model"},
    {nullptr, nullptr, 0, nullptr}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Code that reads dict and flags at one offset for either type relies on this.
static_assert(offsetof(ModelObject, dict) == offsetof(ResultObject, dict) &&
                  offsetof(ModelObject, flags) == offsetof(ResultObject, flags),
              "a Model starts like a Result: header, dictionary, flags");
#pragma GCC diagnostic pop

PyTypeObject make_model_type() {
  // dict_flags_type fills in the shared parts, and the Model slots are set after it.
  PyTypeObject t = dict_flags_type("Model", "ombrix model object", sizeof(ModelObject));
  t.tp_new = new_model;
  t.tp_init = init_model;
  t.tp_repr = repr_model;
  t.tp_dealloc = dealloc_model;
  t.tp_methods = model_methods;
  return t;
}

}  // namespace

// model_ being null means another call already holds the model.
bool model_use_t::acquired() const {
  if (model_ != nullptr) return true;
  raise_error(PyExc_RuntimeError, "{:s}", "Model is in use by another call");
  return false;
}

// A linear scan of validation_errors in which the first matching code decides the exception type.
// Example: target_in_use with why "x" raises ValueError "<text>: x", and an empty why gives the
// text alone.
void raise_processing_error(result_t code, std::string_view why) {
  for (const validation_error_t& e : validation_errors) {
    if (e.code == code) {
      if (why.empty()) {
        raise_error(*e.type, "{:s}", trenka::result::text(code));
      } else {
        raise_error(*e.type, "{:s}: {:s}", trenka::result::text(code), why);
      }
      return;
    }
  }
  // Any code not in the table ends here.
  raise_error(PyExc_Exception, "{:s}", "Unknown error during meta-processing");
}

// Built once during static initialisation from make_model_type.
PyTypeObject model_type = make_model_type();

}  // namespace morvit::fn
