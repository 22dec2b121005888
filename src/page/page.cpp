/*
 * Sums words and bytes over blocks from their Text alone, so a picture's Alt never counts, and
 * words error statuses.
 */
#include "page/page.h"

#include "page/text.h"

namespace page {

int Page::Words() const {
  // A 500-word article inside a 900-word whole view gives 500; with both views empty, 0.
  return WordCount(Article.empty() ? Full : Article);
}

int WordCount(std::span<const Block> blocks) {
  int n = 0;
  for (const auto& b : blocks) n += CountWords(b.Text);
  return n;
}

int TextLength(std::span<const Block> blocks) {
  size_t n = 0;
  for (const auto& b : blocks) n += b.Text.size();
  // Narrowed once, after summing: the total must fit an int.
  return static_cast<int>(n);
}

Block TextBlock(int kind, int level, std::string text) {
  Block b;
  b.Kind = kind;
  b.Level = level;
  b.Text = std::move(text);
  return b;
}

std::string Error::Message() const {
  return "HTTP " + std::to_string(Status);
}

std::string ServiceError::Message() const {
  return "reading service: HTTP " + std::to_string(Status);
}

}  // namespace page
