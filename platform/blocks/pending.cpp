// Operations of the library that are not built yet: the execution model and
// the code generators. Each answers a failure code until its own
// implementation replaces it here.
#include "platform/blocks/meta_model.h"
#include "platform/blocks/result_text.h"

namespace trenka {

namespace {

class PendingExecModel final : public IExecModel {
 public:
  void set_properties(std::shared_ptr<PropertiesModel> properties) override {
    properties_ = std::move(properties);
  }
  std::uint8_t run() override { return static_cast<std::uint8_t>(result::unknown); }
  value_list_t::iterator begin() override { return values_.begin(); }
  value_list_t::iterator end() override { return values_.end(); }

 private:
  std::shared_ptr<PropertiesModel> properties_;
  value_list_t values_;
};

}  // namespace

result_t MetaModel::build(IExecModel*) { return result::unknown; }

std::shared_ptr<IExecModel> create_empty_exec_model() {
  return std::make_shared<PendingExecModel>();
}

}  // namespace trenka

namespace coder_c {
result_t generate_code(std::string_view, trenka::IMetaModel*) { return trenka::result::unknown; }
}  // namespace coder_c

namespace coder_py {
result_t generate_code(std::string_view, trenka::IMetaModel*) { return trenka::result::unknown; }
}  // namespace coder_py
