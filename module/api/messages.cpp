/*
 * Wraps records in shared messages and hands them to the one installed user-interface handler, and
 * adds helpers for error and info records and for the real-time refusal. Every post_message
 * overload goes through post. post copies the record into a new message before it looks for a
 * handler, so a dropped message still costs one copy and a log line.
 */
#include "module/api/messages.h"

#include <utility>

#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/rtd.h"
#include "module/api/guard.h"
#include "module/data/report.h"

namespace morvit::fn {

// Either the pointer or the function it holds may be empty, and post checks both.
std::unique_ptr<handler_t>& ui_callback = trenka::lasting<std::unique_ptr<handler_t>>();

namespace {

template <typename Record>
void post(std::uint32_t id, const Record& record) {
  auto message = std::make_shared<trenka::ilc::msgdata_t>();
  message->id = id;
  message->data = std::make_shared<Record>(record);
  if (!ui_callback || !*ui_callback) {
    trenka::log::write_format(trenka::log::debug, "Message {:#010x} dropped: no handler installed", id);
    return;
  }
  // The holder may be replaced while the handler runs (a handler that installs
  // another one): call a copy.
  handler_t handler = *ui_callback;
  handler(std::move(message));
}

}  // namespace

void post_message(std::uint32_t id, const trenka::ilc::dto_error_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_exit_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_misc_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_page_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_page_set_page_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_chart_save_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_chart_set_chart_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_chart_t& r) { post(id, r); }
void post_message(std::uint32_t id, const trenka::ilc::dto_obj2d_t& r) { post(id, r); }

void app_error(std::string_view text) {
  trenka::ilc::dto_error_t record;
  trenka::ilc::copy_text(record.text, text);
  post_message(trenka::ilc::id::app_error, record);
}

void app_info(std::string_view name, const var_t& value) {
  trenka::ilc::dto_misc_t record;
  // The record carries the djb2 hash of the name, not the name itself.
  record.key = djb2(name);
  record.arg[0] = value;
  post_message(trenka::ilc::id::app_info, record);
}

void refuse_when_online(std::string_view function) {
  if (!trenka::rtd::is_online()) return;
  raise_error(PyExc_RuntimeError, "Function '{:s}' cannot be used while there's an active real-time data connection",
              function);
  // raise_error only sets the Python error. The throw ends the calling function here, leaving that
  // error set for whatever catches python_error_t.
  throw python_error_t{};
}

}  // namespace morvit::fn
