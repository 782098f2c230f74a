#pragma once
// The block library: block and model properties, the block factory, the meta
// model (the block graph that is checked), the execution model (what is
// simulated), the model-file reader and the C and Python code generators.
// The editor and the Python module both drive it, and both link this one
// shared library, so a process holds one copy of it.
//
// Both callers' names for the same operations are offered: begin/end and
// blocks_begin/blocks_end, build and build_exec; insert_link takes the
// editor's seven arguments and the module's five.
//
// Flow: factory::create makes a meta block per block; IMetaModel::insert_block
// collects them; process checks the model; build turns it into an execution
// model; IExecModel::run simulates, after which value blocks give the last
// value of each input.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/shared_vector.h"
#include "base/services/var.h"
#include "blocks/properties.h"
#include "blocks/result.h"

// The interpreter's object type, as the Python headers declare it.
typedef struct _object PyObject;

namespace trenka {

class IMetaBlock {
 public:
  virtual ~IMetaBlock() = default;
  virtual std::uint64_t id() const = 0;
  virtual std::int16_t inport_count() const = 0;
  virtual std::int16_t outport_count() const = 0;
  // Red, green, blue (and alpha after them).
  virtual float* color() = 0;
  // x, y, width, height.
  virtual float* geometry() = 0;
  virtual void set_name(std::string_view name) = 0;
  // Three floats; FLT_MAX leaves that component as it is.
  virtual void set_color(const float* rgb) = 0;
  // Four floats; FLT_MAX leaves that component as it is.
  virtual void set_geometry(const float* xywh) = 0;
  // False when the last processing found the block in an algebraic loop.
  virtual bool loop_free() const = 0;
  // False when the last processing found one of its ports without a link.
  virtual bool connected() const = 0;
  // True when the last processing named the block as the cause of its code.
  virtual bool has_error() const = 0;

  // The kind's type name ("subsys" for both subsystem names).
  virtual std::string_view type() const = 0;
  virtual const PropertiesBlock& properties() const = 0;

  // Table and series data handed over by the module; false (and nothing
  // taken) for a kind that has no such data. The 2-D table is row-major,
  // bp1.size() rows by bp2.size() columns.
  virtual bool set_table1d(std::vector<double>&& bp, std::vector<double>&& out) = 0;
  virtual bool set_table2d(std::vector<double>&& bp1, std::vector<double>&& bp2,
                           std::vector<double>&& out) = 0;
  virtual bool set_series(trenka::shared_vector<double> x, trenka::shared_vector<double> y) = 0;
};

// The recorded end of one block after a run.
class IValueBlock {
 public:
  virtual ~IValueBlock() = default;
  virtual std::uint64_t id() const = 0;
  virtual std::size_t input_count() const = 0;
  // The last value of input `index`; an index beyond the inputs leaves `out`
  // as it is.
  virtual void read(std::size_t index, var_t& out) const = 0;
};

class IExecModel {
 public:
  using value_list_t = std::vector<std::unique_ptr<IValueBlock>>;

  virtual ~IExecModel() = default;
  virtual void set_properties(std::shared_ptr<PropertiesModel> properties) = 0;
  // 0: success.
  virtual std::uint8_t run() = 0;
  virtual value_list_t::iterator begin() = 0;
  virtual value_list_t::iterator end() = 0;
  // The ombrix.Result of the last successful run made inside an interpreter,
  // given up to the caller (a new reference); null when there is none.
  virtual PyObject* take_result() = 0;
};

class IMetaModel {
 public:
  using block_list_t = std::vector<std::unique_ptr<IMetaBlock>>;

  virtual ~IMetaModel() = default;
  // Drops every block; the properties stay.
  virtual void clear() = 0;
  virtual void set_properties(std::shared_ptr<PropertiesModel> properties) = 0;
  virtual std::shared_ptr<PropertiesModel> properties() const = 0;
  // A model parameter ("ti", "tf", "ts") of the shared properties.
  virtual const var_t& get_property(std::string_view key) const = 0;
  virtual void set_property(std::string_view key, var_t value) = 0;
  // Takes the block over, unless its id is already in the model: then the
  // block stays with the caller and the result is non-zero.
  virtual result_t insert_block(std::unique_ptr<IMetaBlock>&& block) = 0;
  // Null when no block has the id.
  virtual IMetaBlock* find_block(std::uint64_t id) = 0;
  // The blocks in insertion order.
  virtual block_list_t::iterator begin() = 0;
  virtual block_list_t::iterator end() = 0;
  block_list_t::iterator blocks_begin() { return begin(); }
  block_list_t::iterator blocks_end() { return end(); }
  // Subsystem nesting depth + 1, and 1 + the number of enabled subsystems,
  // of the blocks now in the model (a block under a missing parent does not
  // count).
  virtual std::uint64_t tier_count() const = 0;
  virtual std::uint64_t zone_count() const = 0;
  // Checks the model; 0 when it can be built and run.
  virtual result_t process() = 0;
  // Turns the processed model into `exec`.
  virtual result_t build(IExecModel* exec) = 0;
  result_t build_exec(IExecModel* exec) { return build(exec); }
  // Why the last process refused the model, in words, when its code alone
  // does not say it (a recording too large for memory); empty otherwise.
  virtual std::string refusal() const { return {}; }
};

std::shared_ptr<IMetaModel> create_empty_meta_model();
std::shared_ptr<IExecModel> create_empty_exec_model();

namespace factory {

// The meta block of a block of kind `type`, sharing `properties` (read only,
// except by the enable, inport and outport kinds, whose callers pass copies);
// null for an unknown type name.
std::unique_ptr<IMetaBlock> create(std::string_view type,
                                   std::shared_ptr<PropertiesBlock> properties);
// A meta block with properties of its own (id 0): the root subsystem.
std::unique_ptr<IMetaBlock> create(std::string_view type);

}  // namespace factory

namespace json {

// Reads a model file into `meta` (blocks, and links and parameters into its
// properties).
result_t load(IMetaModel* meta, std::string_view path);
// Reads the model file of the referenced-model block `id` into `meta`, with
// ids of its own.
result_t load(IMetaModel* meta, std::string_view path, std::uint64_t id);

}  // namespace json

}  // namespace trenka

namespace coder_c {
// Writes C code of the processed model into the folder `path`.
result_t generate_code(std::string_view path, trenka::IMetaModel* meta);
}  // namespace coder_c

namespace coder_py {
// Writes Python code of the processed model into the folder `path`.
result_t generate_code(std::string_view path, trenka::IMetaModel* meta);
}  // namespace coder_py
