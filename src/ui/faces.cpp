#include "ui/faces.h"

namespace ui {

pageFaces::pageFaces(double k)
    : scale(k),
      body(Embedded().Regular, 41 * k),
      h1(Embedded().Bold, 60 * k),
      h2(Embedded().Bold, 49 * k),
      h3(Embedded().Bold, 43 * k),
      quote(Embedded().Italic, 39 * k),
      mono(Embedded().Mono, 29 * k),
      capt(Embedded().Italic, 31 * k) {}

}  // namespace ui
