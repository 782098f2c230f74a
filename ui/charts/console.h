#pragma once
// The one way chart code tells the user about a refusal: a line on the Python
// console. Tests replace the sink to read the lines.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace selkar::tb4::ch {

using console_sink_t = std::function<void(std::string_view)>;

// Writes `text` and a line feed to the Python console (python::pyout).
void console_write(std::string_view text);

// Replaces where console_write sends its text and returns the sink it
// replaced; an empty sink restores the Python console.
console_sink_t set_console_sink(console_sink_t sink);

// Texts written to the Python console by the charts, kept in order (the
// console itself only sees them while an interpreter runs).
std::vector<std::string>& console_record();

}  // namespace selkar::tb4::ch
