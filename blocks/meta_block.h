#pragma once
// The library's one meta block class: a kind, the shared properties, the marks
// that processing sets, and the table or series data of the kinds that have it.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/evaluate.h"
#include "blocks/kinds.h"

namespace trenka {

class MetaBlock final : public IMetaBlock {
 public:
  MetaBlock(const kinds::kind_t& kind, std::shared_ptr<PropertiesBlock> properties);

  std::uint64_t id() const override { return properties_->id; }
  std::int16_t inport_count() const override;
  std::int16_t outport_count() const override;
  float* color() override { return &properties_->r; }
  float* geometry() override { return &properties_->x; }
  void set_name(std::string_view name) override;
  void set_color(const float* rgb) override;
  void set_geometry(const float* xywh) override;
  bool loop_free() const override { return loop_free_; }
  bool connected() const override { return connected_; }
  bool has_error() const override { return has_error_; }
  std::string_view type() const override { return kind_->type; }
  const PropertiesBlock& properties() const override { return *properties_; }
  bool set_table1d(std::vector<double>&& bp, std::vector<double>&& out) override;
  bool set_table2d(std::vector<double>&& bp1, std::vector<double>&& bp2,
                   std::vector<double>&& out) override;
  bool set_series(trenka::shared_vector<double> x, trenka::shared_vector<double> y) override;

  const kinds::kind_t& kind() const { return *kind_; }

  // Processing's marks.
  void clear_marks();
  void mark_error() { has_error_ = true; }
  void mark_in_loop() { loop_free_ = false; }
  void mark_disconnected() { connected_ = false; }

  // Parameter values found by processing, by property key; null when none.
  const eval::value_t* parameter(std::string_view key) const;
  void set_parameter(std::string_view key, eval::value_t value);
  void clear_parameters() {
    parameters_.clear();
    source_ = {};
  }
  // What a from_workspace expression gave at processing.
  const eval::source_t& source() const { return source_; }
  void set_source(eval::source_t source) { source_ = std::move(source); }

  // Data handed over by set_table1d/2d (`table_given`) and set_series.
  bool table_given() const { return table_given_; }
  const std::vector<double>& bp1() const { return bp1_; }
  const std::vector<double>& bp2() const { return bp2_; }
  const std::vector<double>& table() const { return table_; }
  bool series_given() const { return series_given_; }
  const trenka::shared_vector<double>& series_x() const { return series_x_; }
  const trenka::shared_vector<double>& series_y() const { return series_y_; }

 private:
  const kinds::kind_t* kind_;
  std::shared_ptr<PropertiesBlock> properties_;
  bool loop_free_ = true;
  bool connected_ = true;
  bool has_error_ = false;
  bool table_given_ = false;
  std::vector<double> bp1_;
  std::vector<double> bp2_;
  std::vector<double> table_;
  std::map<std::string, eval::value_t, std::less<>> parameters_;
  eval::source_t source_;
  bool series_given_ = false;
  trenka::shared_vector<double> series_x_;
  trenka::shared_vector<double> series_y_;
};

}  // namespace trenka
