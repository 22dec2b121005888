#include "page/page.h"

#include "page/text.h"

namespace page {

int Page::Words() const {
  const auto& blocks = Article.empty() ? Full : Article;
  int n = 0;
  for (const auto& b : blocks) n += CountWords(b.Text);
  return n;
}

std::string Error::Message() const {
  return "HTTP " + std::to_string(Status);
}

std::string ServiceError::Message() const {
  return "reading service: HTTP " + std::to_string(Status);
}

}  // namespace page
