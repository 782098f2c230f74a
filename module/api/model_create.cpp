// Model.create: one block of the block library from Python keywords.
//
//   parse -> make_block_properties (name, id, parent, inports; the kind's
//            properties and port rule, found by name hash and text)
//         -> factory::create -> the kind's data (lut1d and lut2d tables, a
//            from_workspace series, a refsys block's model file)
//         -> insert_block -> the block's id
//
// A create that fails inserts nothing; it has still drawn an id and, for an
// unnamed block, a name counter value.
#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/services/format.h"
#include "base/services/ilc.h"
#include "base/services/num.h"
#include "module/api/array_engine.h"
#include "module/api/guard.h"
#include "module/api/lut_tables.h"
#include "module/api/model_type.h"
#include "module/api/owned.h"
#include "module/api/timeseries_type.h"
#include "module/data/report.h"
#include "blocks/blocks.h"

namespace morvit::fn {

namespace {

// The keywords of create, in the order of the parser's format.
struct create_args_t {
  // Filled by the parser's required positional "s". The first keyword is the empty name, so the
  // kind can only be given by position. It is both the name find_kind looks up and the prefix of a
  // default block name.
  const char* kind = nullptr;
  PyObject* obj = nullptr;
  const char* name = nullptr;
  // The parent block's id, taken by the parser's "K". It stays 0 when the keyword is left out and
  // is copied into the properties without any check here.
  unsigned long long parent = 0;
  std::uint32_t inport_count = 0;
  unsigned int outport_count = 0;  // accepted and ignored
  // bp1, bp2 and out are read only by give_kind_data, for lut1d and lut2d, and obj only for
  // from_workspace.
  PyObject* bp1 = nullptr;
  PyObject* bp2 = nullptr;
  // Numbers left out stay 0.0 and are still written into the block for the kinds that list them,
  // so a "step" created without keywords gets initialValue, finalValue and stepTime all 0.
  double coeff_a = 0.0;
  double coeff_b = 0.0;
  double expression = 0.0;
  double fall = 0.0;
  double final_value = 0.0;
  double frequency = 0.0;
  double initial_value = 0.0;
  // The five unsigned fields inport_count, lsb, msb, port_number and seed are not parser targets:
  // checked_u32 fills them from objects the parser takes with "O".
  std::uint32_t lsb = 0;
  double max = 0.0;
  std::uint32_t msb = 0;
  double min = 0.0;
  // Texts left out stay null, and set_block_properties refuses a kind that lists one, so "cast"
  // needs type, "from" and "goto" need target, and "refsys" needs path.
  const char* op = nullptr;
  PyObject* out = nullptr;
  double phase = 0.0;
  std::uint32_t port_number = 0;
  double rise = 0.0;
  std::uint32_t seed = 0;
  double step_time = 0.0;
  const char* target = nullptr;
  const char* type = nullptr;
  double time_off = 0.0;
  double time_on = 0.0;
  double value_off = 0.0;
  double value_on = 0.0;
  const char* path = nullptr;
};

// Default block names: "{kind}{counter}", one counter for every Model.
std::uint32_t block_name_counter = 0;

// A keyword's value as the unsigned 32-bit integer it must be: the parser's
// own "I" would wrap -1 or 2**32 silently. False with the error set.
bool checked_u32(PyObject* o, const char* keyword, std::uint32_t& out) {
  // A null object is a keyword not given: out keeps its default of 0 and the call succeeds.
  if (o == nullptr) return true;
  // PyNumber_Index accepts ints and objects with __index__ and raises TypeError for others such as
  // floats, so 3.0 is refused rather than truncated.
  owned_t index(PyNumber_Index(o));
  if (index.get() == nullptr) return false;
  int overflow = 0;
  // For values beyond long long the overflow flag is set and -1 returned with no error, so only a
  // -1 with an error pending is a failed conversion.
  const long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (v == -1 && PyErr_Occurred()) return false;
  // Worked cases: -1 fails on v < 0, 2**32 = 4294967296 fails on the upper bound 4294967295, and
  // 2**70 fails on the overflow flag, while 4294967295 itself is accepted.
  if (overflow != 0 || v < 0 || v > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
    raise_error(PyExc_ValueError, "Argument '{:s}' must be between 0 and {:d}", keyword,
                std::numeric_limits<std::uint32_t>::max());
    return false;
  }
  out = static_cast<std::uint32_t>(v);
  return true;
}

// The inport rule of a kind: most is the largest inportCount accepted, least the count a block
// gets when fewer are asked for, and outports the outport count every block of the kind is given.
struct port_rule_t {
  std::uint64_t most;
  std::uint64_t least;
  std::uint64_t outports;
};

// Sources and containers take no inports, so any inportCount above 0 is refused for them; sources
// get one outport and containers none.
constexpr port_rule_t source{0, 0, 1};
constexpr port_rule_t container{0, 0, 0};
constexpr port_rule_t unary{1, 1, 1};
constexpr port_rule_t sink{1, 1, 0};
constexpr port_rule_t binary{2, 2, 1};
constexpr port_rule_t ternary{3, 3, 1};
// variadic accepts up to 8 inports and gives at least 2; switch_rule has the same upper bound with
// at least 3.
constexpr port_rule_t variadic{8, 2, 1};
constexpr port_rule_t switch_rule{8, 3, 1};

// One property of a kind: its key (the keyword's name) and the keyword's
// field, a double (kind 12), an unsigned count (kind 8) or a text (kind 14).
struct property_t {
  // key is both the keyword's name and the key the value is stored under in the block's
  // properties.
  std::string_view key;
  // The helpers below set exactly one of these three member pointers, and set_block_properties
  // tests them in this order.
  double create_args_t::*number = nullptr;
  std::uint32_t create_args_t::*count = nullptr;
  const char* create_args_t::*text = nullptr;
};

constexpr property_t number(std::string_view key, double create_args_t::*field) {
  return {key, field, nullptr, nullptr};
}
constexpr property_t count(std::string_view key, std::uint32_t create_args_t::*field) {
  return {key, nullptr, field, nullptr};
}
constexpr property_t text(std::string_view key, const char* create_args_t::*field) {
  return {key, nullptr, nullptr, field};
}

using A = create_args_t;
// Each list names the keywords one kind reads and is seen through block_kinds as a span; a kind
// given {} reads none.
constexpr property_t cast_list[] = {text("type", &A::type)};
constexpr property_t constant_list[] = {number("expression", &A::expression)};
constexpr property_t debounce_list[] = {number("fall", &A::fall), number("rise", &A::rise)};
constexpr property_t target_list[] = {text("target", &A::target)};
constexpr property_t hysteresis_list[] = {number("valueOff", &A::value_off), number("valueOn", &A::value_on)};
constexpr property_t port_list[] = {count("portNumber", &A::port_number)};
constexpr property_t coefficient_list[] = {number("coeffA", &A::coeff_a), number("coeffB", &A::coeff_b)};
constexpr property_t operator_list[] = {text("operator", &A::op)};
constexpr property_t random_list[] = {number("max", &A::max), number("min", &A::min), count("seed", &A::seed)};
constexpr property_t path_list[] = {text("path", &A::path)};
constexpr property_t sinewave_list[] = {number("frequency", &A::frequency), number("phase", &A::phase)};
constexpr property_t squarewave_list[] = {number("timeOff", &A::time_off), number("timeOn", &A::time_on),
                                          number("valueOff", &A::value_off), number("valueOn", &A::value_on)};
constexpr property_t step_list[] = {number("initialValue", &A::initial_value), number("finalValue", &A::final_value),
                                    number("stepTime", &A::step_time)};
constexpr property_t unpack_list[] = {count("lsb", &A::lsb), count("msb", &A::msb), number("coeffA", &A::coeff_a),
                                      number("coeffB", &A::coeff_b)};

// One kind's entry: its name, the port rule applied to its inport count, and the properties copied
// from the keywords.
struct block_kind_t {
  std::string_view name;
  port_rule_t rule;
  std::span<const property_t> properties;
};

// Every kind the dispatch knows. display is a sink and lut2d takes its two
// lookup inputs, as the block library and the editor make them.
constexpr block_kind_t block_kinds[] = {
    {"abs", unary, {}},
    {"acc", ternary, {}},
    {"acos", unary, {}},
    {"add", variadic, {}},
    {"asin", unary, {}},
    {"atan", unary, {}},
    {"cast", unary, cast_list},
    {"clamp", ternary, {}},
    {"constant", source, constant_list},
    {"cos", unary, {}},
    {"debounce", unary, debounce_list},
    {"delta", unary, {}},
    {"display", sink, {}},
    {"divide", binary, {}},
    {"enable", container, {}},
    {"from", source, target_list},
    {"from_workspace", source, {}},
    {"goto", sink, target_list},
    {"hysteresis", unary, hysteresis_list},
    {"if", ternary, {}},
    {"inport", source, port_list},
    {"lerp", unary, coefficient_list},
    {"log", unary, {}},
    {"logical", variadic, operator_list},
    {"lut1d", unary, {}},
    {"lut2d", binary, {}},
    {"max", unary, {}},
    {"memory", unary, {}},
    {"min", unary, {}},
    {"mod", binary, {}},
    {"multiply", variadic, {}},
    {"not", unary, {}},
    {"outport", sink, port_list},
    {"poly1st", unary, coefficient_list},
    {"pow", binary, {}},
    {"random", source, random_list},
    {"refsys", container, path_list},
    {"relational", binary, operator_list},
    {"sin", unary, {}},
    {"sinewave", source, sinewave_list},
    {"sqrt", unary, {}},
    {"squarewave", source, squarewave_list},
    {"step", source, step_list},
    {"subsys", container, {}},
    {"subtract", variadic, {}},
    {"switch", switch_rule, {}},
    {"tan", unary, {}},
    {"time", source, {}},
    {"to_workspace", sink, {}},
    {"unpack", unary, unpack_list},
};

// Pins the size of the table, so adding or removing a kind also means changing this count.
static_assert(std::size(block_kinds) == 50, "the dispatch knows 50 kinds");

// Found by the name hash, then compared as text: a name whose hash collides
// with a kind's is still unknown.
const block_kind_t* find_kind(std::string_view name) {
  // The wanted hash is computed once, but each entry's hash is recomputed on every call; the scan
  // is linear over all 50 kinds and returns the first match.
  const std::uint32_t hash = trenka::ilc::djb2(name);
  for (const block_kind_t& k : block_kinds) {
    if (trenka::ilc::djb2(k.name) == hash && k.name == name) return &k;
  }
  return nullptr;
}

// The kind's properties, then its port rule; false with the error set.
bool set_block_properties(trenka::PropertiesBlock& p, const block_kind_t& kind, const create_args_t& args) {
  // Properties are written in list order. A missing text stops the loop with earlier properties
  // already written, and make_block_properties then drops them with the block.
  for (const property_t& property : kind.properties) {
    const std::string key(property.key);
    if (property.number != nullptr) {
      // Number and count properties are always written, the default 0 included, so they cannot
      // fail.
      p.properties[key] = trenka::prop_t{"", var_t(args.*property.number)};
    } else if (property.count != nullptr) {
      p.properties[key] = trenka::prop_t{"", var_t(args.*property.count)};
    } else if (const char* given = args.*property.text; given != nullptr) {
      p.properties[key] = trenka::prop_t{"", var_t(given)};
    } else {
      raise_error(PyExc_ValueError, "Argument '{:s}' cannot be empty", key);
      return false;
    }
  }
  const port_rule_t& rule = kind.rule;
  // The limit is checked on the count as given, before least raises it. Example: "add" (variadic)
  // with inportCount 9 fails with "more than 8", while with 0 it gets max(0, 2) = 2; "sin" (unary)
  // with 2 fails, while with 0 it gets 1.
  if (p.n_in > rule.most) {
    raise_error(PyExc_ValueError, "Block cannot have more than {:d} inports", rule.most);
    return false;
  }
  p.n_in = std::max(p.n_in, rule.least);
  // The outport count comes from the rule alone; the outportCount keyword never reaches it.
  p.n_out = rule.outports;
  return true;
}

// The properties of the new block; empty with the error set.
std::shared_ptr<trenka::PropertiesBlock> make_block_properties(const create_args_t& args) {
  auto p = std::make_shared<trenka::PropertiesBlock>();
  // Only unnamed blocks advance the shared counter. Creating "add" then "sin" unnamed gives "add0"
  // and "sin1", and a named block in between uses no value.
  if (args.name != nullptr) {
    p->name = args.name;
  } else {
    p->name = trenka::fmt_ns::format("{:s}{:d}", args.kind, block_name_counter++);
  }
  // The id is drawn before any check of the kind or properties, and model_create reads it back
  // from here as the id it returns.
  p->id = trenka::num::create_id();
  p->parent = args.parent;
  p->n_in = args.inport_count;
  // The kind is looked up with the keyword text exactly as given, so "Add" or "add " is unknown.
  const block_kind_t* kind = find_kind(args.kind);
  if (kind == nullptr) {
    raise_error(PyExc_ValueError, "Unknown type '{:s}'", args.kind);
    return nullptr;
  }
  if (!set_block_properties(*p, *kind, args)) return nullptr;
  return p;
}

// The samples of a series argument, shared with its arrays; false with the
// error set.
bool give_series(trenka::IMetaBlock& block, PyObject* obj) {
  // Fails with the error already set when obj does not give a series.
  PyObject* series = check_timeseries(obj);
  if (series == nullptr) return false;
  const auto* record = reinterpret_cast<TimeSeriesObject*>(series);
  // Either data slot may be null or hold something array_of does not take. Both must yield arrays
  // before anything reaches the block, so a failure leaves the block without a series.
  const ArrayObject* x = record->xdata != nullptr ? array_of(record->xdata) : nullptr;
  const ArrayObject* y = record->ydata != nullptr ? array_of(record->ydata) : nullptr;
  if (x == nullptr || y == nullptr) {
    raise_error(PyExc_TypeError, "{:s}", "The series' xdata and ydata must be ombrix.Array objects");
    return false;
  }
  block.set_series(x->data, y->data);
  return true;
}

// The kind's data after the factory; false with the error set.
bool give_kind_data(ModelObject& model, trenka::IMetaBlock& block, std::string_view kind, const create_args_t& args) {
  // Runs on the made block before insert_block, so a failure here drops the block. Kinds not named
  // here need no data and succeed.
  if (kind == "lut1d") {
    lut1d_table_t table = lut1d_table(args.bp1, args.out);
    // table.ok being false means the table helper has already set the Python error.
    if (!table.ok) return false;
    block.set_table1d(std::move(table.bp), std::move(table.val));
  } else if (kind == "lut2d") {
    lut2d_table_t table = lut2d_table(args.bp1, args.bp2, args.out);
    if (!table.ok) return false;
    block.set_table2d(std::move(table.bp1), std::move(table.bp2), std::move(table.val));
  } else if (kind == "refsys") {
    // args.path is not null here: refsys lists path as a text property, so set_block_properties
    // has refused the create otherwise. The file is loaded with the new block's id while that
    // block is not yet inserted.
    if (trenka::json::load(model.meta_model.get(), args.path, block.id()) != 0) {
      raise_error(PyExc_Exception, "Error loading file '{:s}'", args.path);
      return false;
    }
  } else if (kind == "from_workspace") {
    // The series' outcome is the function's result; the other branches fall through to true.
    return give_series(block, args.obj);
  }
  return true;
}

}  // namespace

PyObject* model_create(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        // The empty first name makes kind positional-only, and the names after it follow the
        // parser format one for one.
        static const char* keywords[] = {
            "",       "obj",        "name",   "parent",     "inportCount", "outportCount", "bp1",  "bp2",      "coeffA",
            "coeffB", "expression", "fall",   "finalValue", "frequency",   "initialValue", "lsb",  "max",      "msb",
            "min",    "operator",   "out",    "phase",      "portNumber",  "rise",         "seed", "stepTime", "target",
            "type",   "timeOff",    "timeOn", "valueOff",   "valueOn",     "path",         nullptr};
        create_args_t a;
        PyObject* inport_count = nullptr;
        PyObject* lsb = nullptr;
        PyObject* msb = nullptr;
        PyObject* port_number = nullptr;
        PyObject* seed = nullptr;
        // "K" takes parent and "d" the numbers. The five 32-bit keywords are taken as "O" into
        // locals for checked_u32; "I" is kept only for outportCount, which is ignored.
        if (!PyArg_ParseTupleAndKeywords(
                args, kwargs, "s|OsKOIOOdddddddOdOdsOdOdOdssdddds", const_cast<char**>(keywords), &a.kind, &a.obj,
                &a.name, &a.parent, &inport_count, &a.outport_count, &a.bp1, &a.bp2, &a.coeff_a, &a.coeff_b,
                &a.expression, &a.fall, &a.final_value, &a.frequency, &a.initial_value, &lsb, &a.max, &msb, &a.min,
                &a.op, &a.out, &a.phase, &port_number, &a.rise, &seed, &a.step_time, &a.target, &a.type, &a.time_off,
                &a.time_on, &a.value_off, &a.value_on, &a.path))
          return nullptr;
        // These checks run in keyword order before the model is locked, so the first bad value is
        // the one reported and nothing of the model is touched.
        if (!checked_u32(inport_count, "inportCount", a.inport_count) || !checked_u32(lsb, "lsb", a.lsb) ||
            !checked_u32(msb, "msb", a.msb) || !checked_u32(port_number, "portNumber", a.port_number) ||
            !checked_u32(seed, "seed", a.seed))
          return nullptr;
        ModelObject& model = *reinterpret_cast<ModelObject*>(self);
        // The lock is held to the end of the lambda, and a second call on the same model while it
        // is held fails with the in-use error from acquired.
        const model_use_t use(model);
        if (!use.acquired()) return nullptr;
        std::shared_ptr<trenka::PropertiesBlock> properties = make_block_properties(a);
        if (!properties) return nullptr;
        // The id is read before properties is handed to the factory by std::move.
        const std::uint64_t id = properties->id;
        std::unique_ptr<trenka::IMetaBlock> block = trenka::factory::create(a.kind, std::move(properties));
        // A kind can be in block_kinds yet unknown to the factory; it then gets the same message
        // as an unknown name.
        if (!block) return raise_error(PyExc_ValueError, "Unknown type '{:s}'", a.kind);
        // On failure the unique_ptr destroys the block and nothing is inserted.
        if (!give_kind_data(model, *block, a.kind, a)) return nullptr;
        model.meta_model->insert_block(std::move(block));
        // The id is returned as a Python int, the handle that get, set and link take.
        return PyLong_FromUnsignedLongLong(id);
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
