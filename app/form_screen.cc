/*
 * Turns a form's declaration into a screen definition and notes the entries that are refreshed
 * later. The order of calls matters: the first marker, the entry fields, the save marker and the
 * pause field must be added in that sequence, since FormRun works out their field numbers from it.
 */
#include "app/form_screen.h"

#include "app/window_frame.h"

namespace bramble {

FormScreen BuildFormScreen(const FormKind& k, std::vector<std::array<uint8_t, 4>>& staged) {
  constexpr uint8_t kMessage = 0x1E;
  FormScreen fs;
  ScreenBuilder s(k.height, k.width, k.color);
  s.Help(k.help);
  AddWindowFrame(s, k.height, k.width, {k.title, k.title_col, k.title_color}, k.help_col, k.separator);
  fs.message = s.String(k.message_row, k.message_col, 30).Color(kMessage);
  auto label = [&s](const FormLabel& l) {
    EntryRef e = s.Text(l.row, l.col, l.text);
    if (l.color != 0) e.Color(l.color);
  };
  for (const FormLabel& l : k.labels) label(l);
  for (const FormShown& v : k.shown) fs.shown.push_back(s.String(v.row, v.col, v.width));
  for (const FormField& f : k.fields) {
    for (const FormLabel& l : f.labels) label(l);
  }
  // Needs at least one entry field, even when first_marker gives the place, because front() on an
  // empty vector is undefined.
  const FormField& first = k.fields.front();
  if (k.first_marker.row != 0) s.Marker(k.first_marker.row, k.first_marker.col);  // field 1
  else s.Marker(first.row, first.col);
  for (size_t i = 0; i < k.fields.size(); ++i) {
    const FormField& f = k.fields[i];
    // A limited field edits its four staged bytes, so an oversized number never reaches the
    // record's variable directly.
    const VarRef var = f.limit != 0 ? VarRef::Long(staged[i].data()) : f.var.ref();
    if (!f.items.empty()) {
      s.Menu(f.row, f.col, var, *f.picture);
      for (const auto& [text, col] : f.items) s.Item(f.row, col, text);
    } else {
      // The form's options are added to these flags, not put in their place; menus get neither.
      const uint16_t usual = f.picture->is_string() ? entry_flag::kLeftJustify
                                                    : entry_flag::kInsert | entry_flag::kNumLock;
      s.Entry(f.row, f.col, *f.picture, var).AddFlags(usual | f.options);
    }
  }
  const FormPlace save = k.save_marker.row != 0 ? k.save_marker : FormPlace{k.message_row, k.message_col};
  s.Marker(save.row, save.col);    // the save point
  s.Pause(save.row, save.col, "");  // the delete confirmation
  fs.def = s.Build();
  return fs;
}

}  // namespace bramble
