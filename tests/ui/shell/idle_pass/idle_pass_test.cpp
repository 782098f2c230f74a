// An idle pass of the main window (nothing to render, nothing happening)
// allocates nothing: neither through operator new nor through ImGui's allocator.
// A program of its own: the replaced operators below serve only this test.
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "base/services/sys.h"
#include "tests/support/imgui_headless.h"
#include "ui/shell/app_window.h"
#include "ui/shell/window_icon.h"

namespace {

// Allocations are counted only while counting is true. Both values are atomic because operator new
// can run on any thread. Relaxed order is enough, since only the total is read, and only after
// counting is switched off.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// Every replaced operator new calls this. A size of 0 is raised to 1 so each call gets its own
// non-null block. Alignments up to max_align_t go to malloc and larger ones to posix_memalign,
// whose failure yields null. Alignment 0 stands for the plain forms.
void* counted(std::size_t size, std::size_t alignment = 0) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size == 0 ? 1 : size);
  } else if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) {
    p = nullptr;
  }
  return p;
}

// The throwing forms turn a null block into std::bad_alloc, as operator new without nothrow must.
void* counted_or_throw(std::size_t size, std::size_t alignment = 0) {
  void* p = counted(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// ImGui's allocator counts under the same switch as operator new; the user data pointer is
// ignored.
void* imgui_alloc(std::size_t size, void*) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void imgui_free(void* p, void*) { std::free(p); }

}  // namespace

// Every form is replaced, so that no block from the runtime's own operator new
// (a sanitizer's, for one) ever reaches the free() below.
void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new(std::size_t size, std::align_val_t al) {
  return counted_or_throw(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return counted_or_throw(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return counted(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return counted(size, static_cast<std::size_t>(al));
}
// Every delete form frees with free(), which matches the malloc and posix_memalign blocks handed
// out above; posix_memalign blocks are released by free too.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(IdlePass, AllocatesNothing) {
  trenka::sys::set_main_thread();
  ombrix::test::LogCapture log;
  ombrix::test::HeadlessImGui imgui{true};
  ImGuiMemAllocFunc saved_alloc = nullptr;
  ImGuiMemFreeFunc saved_free = nullptr;
  void* saved_data = nullptr;
  // ImGui's previous allocator is saved here and put back at the end, because the functions
  // installed next count into this test's globals.
  ImGui::GetAllocatorFunctions(&saved_alloc, &saved_free, &saved_data);
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free, nullptr);

  selkar::AppWindow::initialize();
  selkar::AppWindow::update_scale();
  const auto idle = [] { selkar::AppWindow::frame(false); };
  const auto render = [] { selkar::AppWindow::frame(true); };
  // Warm-up before any counting: only once rendering has settled may idle passes be expected to
  // allocate nothing.
  for (int i = 0; i < 40; ++i) imgui.frame(render, 50);  // animations end, buffers grow
  for (int i = 0; i < 5; ++i) imgui.frame(idle, 50);

  // The count is reset before counting starts, so nothing from the warm-up is included.
  allocations = 0;
  counting = true;
  for (int i = 0; i < 20; ++i) imgui.frame(idle, 50);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);

  // The counters see allocations at all: a new window (ImGui's allocator)
  // and a heap string (operator new).
  counting = true;
  // The string object and its 64-character buffer are two operator new calls. The first Begin of a
  // window not seen before adds allocations through imgui_alloc, hence the bound of at least 3.
  const auto text = std::make_unique<std::string>(64, 'x');
  imgui.frame(
      [] {
        ImGui::Begin("a window the idle pass never had");
        ImGui::End();
      },
      50);
  counting = false;
  EXPECT_GE(allocations.load(), 3);
  // EXPECT failures do not return early, so even a failed count still reaches this restore.
  ImGui::SetAllocatorFunctions(saved_alloc, saved_free, saved_data);
}

TEST(WindowIcon, AllFourSizesDecode) { EXPECT_EQ(selkar::window_icon::decodable(), 4); }

}  // namespace
