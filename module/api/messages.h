#pragma once
// Posting commands to the user interface. The handler holder is filled by
// `ombrix.callback`; with no handler installed a message is dropped (one debug
// log line), so scripts that plot without a user interface still run.
#include <Python.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/services/ilc.h"

namespace morvit::fn {

using trenka::ilc::djb2;
using handler_t = std::function<void(std::shared_ptr<trenka::ilc::msgdata_t>)>;

// Made by the module's start-up, destroyed by its clean-up; the holder is lasting.
extern std::unique_ptr<handler_t>& ui_callback;

// Copies the record into a new message and hands it to the handler.
void post_message(std::uint32_t id, const trenka::ilc::dto_error_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_exit_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_misc_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_page_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_page_set_page_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_chart_save_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_chart_set_chart_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_chart_t& record);
void post_message(std::uint32_t id, const trenka::ilc::dto_obj2d_t& record);

// app_error with the text (cut to the field at a character boundary).
void app_error(std::string_view text);
// app_info with key djb2(name) and arg[0] = value.
void app_info(std::string_view name, const var_t& value);

// Fails with the real-time refusal naming `function` while a live source runs.
void refuse_when_online(std::string_view function);

}  // namespace morvit::fn
