#pragma once
// The window's screenshot: a request names the file; the frame that renders
// next reads its back buffer after Render and before the swap, and writes the
// client area as PNG, JPEG or BMP. Reports go to the status bar.
#include <filesystem>

namespace selkar::screenshot {

// Main thread. Asks for a capture at the next rendered frame.
void request(const std::filesystem::path& path);
bool pending();
// Main thread, with the window's GL context current, after Render and before
// glfwSwapBuffers: writes the pending capture, if any.
void after_render();

// Writes an RGBA image (top row first) in the encoder's format (see
// Messenger::encoder_for); false on failure.
bool write_image(const std::filesystem::path& path, int encoder, int width, int height, const unsigned char* rgba);

}  // namespace selkar::screenshot
