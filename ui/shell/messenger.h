#pragma once
// The receiver of the module's messages. Application mode installs `post`,
// which queues `dispatch` for the main thread's next frame; module mode
// installs `dispatch` itself, which runs on the posting Python thread.
//
//   module post_message -> handler -> post -> tasks::push -> frame drain
//                                                        -> dispatch -> handler per id
// Payload texts are read bounded by their field; the module's records may
// arrive from any build of it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/services/ilc.h"

namespace selkar {

class Messenger {
 public:
  using message_t = std::shared_ptr<trenka::ilc::msgdata_t>;

  void post(message_t message);
  void dispatch(message_t message);

  // 0 ".png", 1 ".jpeg", 2 ".bmp" (exact case), else -1.
  static int encoder_for(const std::filesystem::path& path);

  // Presses selector button n (0..3); the workspace selector sets it. Unset: logged.
  static inline std::function<void(int)> press_selector;

 private:
  void chart_generic(const trenka::ilc::dto_chart_t& record, int type);
  void chart_set_chart(const trenka::ilc::dto_chart_set_chart_t& record);
  void chart_save(const trenka::ilc::dto_chart_save_t& record);
  void misc_reset(const trenka::ilc::dto_misc_t& record);
  void misc_set(const trenka::ilc::dto_misc_t& record);
  void app_info(const trenka::ilc::dto_misc_t& record);
  void app_selfie(const trenka::ilc::dto_misc_t& record);
};

// The one messenger of the process.
extern Messenger messenger;

// Hands the module the handler for the mode: `post` in application mode,
// `dispatch` in module mode (through the interpreter host).
void install_message_handler();

// A chart_save size text: "a4" 840 x 1188, "letter" 864 x 1116 (any case),
// "WxH" read as numbers; anything else, and sides that are not finite in
// 1..trenka::ilc::save_side_max, give 0 (unset).
struct page_size_t {
  double width = 0.0;
  double height = 0.0;
};
page_size_t parse_page_size(std::string_view size);

}  // namespace selkar
