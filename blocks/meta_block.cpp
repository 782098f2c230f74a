/*
 * MetaBlock pairs a kind entry with a shared PropertiesBlock and answers port counts from one or
 * the other by the kind's shape, clamped into int16. The name, colour and geometry setters write
 * straight into the shared properties. The table and series setters take data only for their
 * matching kind type and raise a flag that processing reads. Processing also stores evaluated
 * parameters, a source and the loop, connection and error marks here, and clear_marks puts the
 * marks back to their starting values.
 */
#include "blocks/meta_block.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>

namespace trenka {

namespace {

constexpr std::size_t k_rgb = 3;
constexpr std::size_t k_xywh = 4;

// Counts above the int16 maximum clamp rather than wrap, so 40000 gives 32767.
std::int16_t port_count(std::uint64_t n) {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int16_t>::max());
  return static_cast<std::int16_t>(std::min(n, most));
}

// Entries equal to FLT_MAX are left alone, so a caller can change only some values: given
// {FLT_MAX, 0.5, FLT_MAX}, only the second float changes.
void set_given(float* target, const float* given, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (given[i] != FLT_MAX) target[i] = given[i];
  }
}

}  // namespace

MetaBlock::MetaBlock(const kinds::kind_t& kind, std::shared_ptr<PropertiesBlock> properties)
    : kind_(&kind), properties_(std::move(properties)) {}

std::int16_t MetaBlock::inport_count() const {
  const auto n_in = properties_->n_in;
  // A container's n_in is taken as it is, so 0 there means no inputs, with no fallback to the
  // kind.
  if (kind_->shape == kinds::shape_t::container) return port_count(n_in);
  // A count left at 0 by its maker is the kind's own count.
  return port_count(n_in != 0 ? n_in : kind_->inputs);
}

std::int16_t MetaBlock::outport_count() const {
  if (kind_->shape == kinds::shape_t::container) return port_count(properties_->n_out);
  // For every kind but containers, n_out in the properties is not consulted.
  return kind_->outputs;
}

void MetaBlock::set_name(std::string_view name) { properties_->name.assign(name); }

void MetaBlock::set_color(const float* rgb) { set_given(&properties_->r, rgb, k_rgb); }

void MetaBlock::set_geometry(const float* xywh) { set_given(&properties_->x, xywh, k_xywh); }

// Returns false and keeps the previous data for any other kind; bp2_ is emptied so only the
// handed-over axis and table remain.
bool MetaBlock::set_table1d(std::vector<double>&& bp, std::vector<double>&& out) {
  if (kind_->type != "lut1d") return false;
  bp1_ = std::move(bp);
  table_ = std::move(out);
  bp2_.clear();
  table_given_ = true;
  return true;
}

bool MetaBlock::set_table2d(std::vector<double>&& bp1, std::vector<double>&& bp2,
                            std::vector<double>&& out) {
  if (kind_->type != "lut2d") return false;
  bp1_ = std::move(bp1);
  bp2_ = std::move(bp2);
  table_ = std::move(out);
  table_given_ = true;
  return true;
}

// Only from_workspace blocks take a series; others return false and keep their data.
bool MetaBlock::set_series(trenka::shared_vector<double> x, trenka::shared_vector<double> y) {
  if (kind_->type != "from_workspace") return false;
  series_x_ = std::move(x);
  series_y_ = std::move(y);
  series_given_ = true;
  return true;
}

const eval::value_t* MetaBlock::parameter(std::string_view key) const {
  const auto found = parameters_.find(key);
  return found == parameters_.end() ? nullptr : &found->second;
}

void MetaBlock::set_parameter(std::string_view key, eval::value_t value) {
  // A repeated key replaces the earlier value.
  parameters_.insert_or_assign(std::string(key), std::move(value));
}

void MetaBlock::clear_marks() {
  loop_free_ = true;
  connected_ = true;
  has_error_ = false;
}

}  // namespace trenka
