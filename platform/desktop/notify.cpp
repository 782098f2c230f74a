/*
 * Builds notify-send's argument vector with the body's markup escaped and hands it to the shared
 * launcher, returning its start result unchanged.
 */
#include "platform/desktop/notify.h"

namespace ombrix::desktop {

std::string escape_markup(std::string_view text) {
  std::string out;
  // Reserved for the common case with nothing to escape. Each special character grows the output,
  // so "a<b" becomes "a&lt;b".
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> notify_args(std::string_view app_name, std::string_view title, std::string_view body) {
  // "--" ends the options: a title starting with '-' stays a title.
  return {"notify-send", "--app-name=" + std::string(app_name), "--", std::string(title), escape_markup(body)};
}

int notify(std::string_view app_name, std::string_view title, std::string_view body, on_exit_t on_exit) {
  return launcher()(notify_args(app_name, title, body), std::move(on_exit));
}

}  // namespace ombrix::desktop
