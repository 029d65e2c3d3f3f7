#ifndef BRAMBLE_APP_FORM_SCREEN_H_
#define BRAMBLE_APP_FORM_SCREEN_H_

// The screen of a form, built from its declaration (see form_engine.h for
// its layout).

#include <array>
#include <vector>

#include "app/form_engine.h"
#include "screen/screen_def.h"

namespace bramble {

struct FormScreen {
  ScreenDef def;
  int message = -1;         // entry of the message line
  std::vector<int> shown;   // entries of the kind's shown values
};

// staged: by field, the storage a limited field edits instead of its
// variable (see form_engine.h); it must outlive the screen.
FormScreen BuildFormScreen(const FormKind& kind, std::vector<std::array<uint8_t, 4>>& staged);

}  // namespace bramble

#endif  // BRAMBLE_APP_FORM_SCREEN_H_
