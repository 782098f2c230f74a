#pragma once
// The window's screenshots: each request names a file and waits in a queue;
// the frame that renders next reads its back buffer after Render and before
// the swap, and writes the client area as PNG, JPEG or BMP into every file
// asked for, in order. Each file's report goes to the status bar.
#include <filesystem>

namespace selkar::screenshot {

// Main thread. Queues a capture for the next rendered frame.
void request(const std::filesystem::path& path);
bool pending();
// Main thread, with the window's GL context current, after Render and before
// glfwSwapBuffers: writes the pending captures, if any.
void after_render();

// Writes an RGBA image (top row first) in the encoder's format (see
// Messenger::encoder_for); false on failure.
bool write_image(const std::filesystem::path& path, int encoder, int width, int height, const unsigned char* rgba);

}  // namespace selkar::screenshot
