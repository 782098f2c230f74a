#pragma once
// The two side panels of the model tab: Panel1 (model file and code
// generation) above Panel2 (the block palette). Each is a bordered child
// region of the tab's window drawn once per frame at the placement the tab
// gives it. Main thread only.
//
//   Panel1: NEW SAVE SAVE AS / LOAD COPY PASTE / "CODER" /
//           GENERATE C, GENERATE PYTHON / OUTPUT FOLDER + folder button
//   Panel2: captioned groups of six-to-a-row toggle buttons; a click arms the
//           block type the canvas drops on its next release (ground.h)
#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "blocks/result.h"
#include "ui/charts/gfx.h"
#include "ui/shell/button.h"
#include "ui/shell/text_fields.h"

namespace trenka {
class IMetaModel;
}

namespace selkar::tb3 {

class TB3;

class Panel1 {
 public:
  // The buttons, in table order.
  enum button_t : std::size_t {
    file_new,
    file_save,
    file_save_as,
    file_load,
    model_copy,
    model_paste,
    coder_path,
    coder_c,
    coder_py,
    button_count
  };

  // The two filters of the model file dialogs; the second is shown first.
  static constexpr int model_filter_index = 2;

  // Captions and actions (acting on `tab`, which holds the panel); the output
  // folder is the home folder.
  void initialize(TB3& tab);
  void refresh(const gfx::gto_t& placement);

  void on_file_new();
  void on_file_save();
  void on_file_save_as();
  void on_file_load();
  void on_model_copy();
  void on_model_paste();
  void on_coder_path();
  void on_coder_c();
  void on_coder_py();

  std::array<widgets::Button, button_count> buttons;
  widgets::InputText output_folder;

 private:
  // Processing of the views into a fresh meta model, then `generate` with the
  // output folder; the outcome in the status bar.
  void generate(result_t (*generate)(std::string_view, trenka::IMetaModel*));

  TB3* tab_ = nullptr;
};

class Panel2 {
 public:
  // 22 text buttons, Select, 28 icon buttons: the palette table's order.
  static constexpr std::size_t button_count = 51;
  static constexpr std::size_t select = 22;

  struct entry_t {
    const char* caption;  // text, or an icon glyph from `select` on
    const char* tooltip;
    const char* type;  // the block type armed; "" for Select
  };
  static const std::array<entry_t, button_count>& palette();

  void initialize();
  void refresh(const gfx::gto_t& placement);
  // Clears every toggled button and arms `type` (a constant type name).
  void arm(std::string_view type);
  // Select becomes the only toggled button, with nothing armed.
  void reset_selection();

  std::array<widgets::Button, button_count> buttons;
};

}  // namespace selkar::tb3
