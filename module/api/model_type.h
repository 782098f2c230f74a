#pragma once
// ombrix.Model: one block-diagram model of the block library (its meta model,
// execution model and shared model properties) and the Python surface over
// it. Block creation is in model_create.cpp.
#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "blocks/result.h"

namespace trenka {
class IExecModel;
class IMetaModel;
class PropertiesModel;
}  // namespace trenka

namespace morvit::fn {

struct ModelObject {
  PyObject_HEAD PyObject* dict;
  std::uint64_t flags;
  std::shared_ptr<trenka::IExecModel> exec_model;
  std::shared_ptr<trenka::IMetaModel> meta_model;
  // Shared by both models: the links and the times ti, tf, ts.
  std::shared_ptr<trenka::PropertiesModel> properties;
  std::string path;
  // Set while a method changes or processes the model (see model_use_t).
  bool busy;
};

// Held by each method that changes or processes a model. The block library
// runs Python code meanwhile (parameter expressions, element conversions),
// which may reach the same model again or let another thread do so; such a
// call is refused instead of changing the model under the running one.
class model_use_t {
 public:
  explicit model_use_t(ModelObject& model) : model_(model.busy ? nullptr : &model) {
    if (model_ != nullptr) model_->busy = true;
  }
  ~model_use_t() {
    if (model_ != nullptr) model_->busy = false;
  }
  model_use_t(const model_use_t&) = delete;
  model_use_t& operator=(const model_use_t&) = delete;

  // False, with RuntimeError "Model is in use by another call" raised, when
  // another call holds the model.
  bool acquired() const;

 private:
  ModelObject* model_;
};

// Raises the Python error of a non-zero meta-processing code: the block
// library's text under the code's exception type, or "Unknown error during
// meta-processing" for a code without a meaning; `why`, when given, follows
// the text after a colon.
void raise_processing_error(result_t code, std::string_view why = {});

// Model.create: the new block's id, or null with the error set.
PyObject* model_create(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace morvit::fn
