/*
 * Builds the reading faces at base sizes times the scale, from the book serif when a book is asked
 * for and the serif is there, else from the embedded fonts.
 */
#include "ui/faces.h"

namespace ui {

namespace {

const Fonts& fontsFor(bool book) {
  const Fonts* serif = book ? BookFonts() : nullptr;
  return serif != nullptr ? *serif : Embedded();
}

}  // namespace

pageFaces::pageFaces(double k, bool book)
    : scale(k),
      book(book),
      body(fontsFor(book).Regular, 41 * k),
      h1(fontsFor(book).Bold, 60 * k),
      h2(fontsFor(book).Bold, 49 * k),
      h3(fontsFor(book).Bold, 43 * k),
      quote(fontsFor(book).Italic, 39 * k),
      mono(fontsFor(book).Mono, 29 * k),
      capt(fontsFor(book).Italic, 31 * k) {
  if (!book) return;
  code.reserve(kCodeSteps);
  // Starts at 1, since mono already holds the full size.
  for (int i = 1; i <= kCodeSteps; ++i)
    code.emplace_back(fontsFor(book).Mono, 29 * k * (1 - i * kCodeStep));
}

}  // namespace ui
