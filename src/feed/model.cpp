/*
 * Maps each kind of Error to fixed words, with "not a feed" for values outside the enum.
 */
#include "feed/model.h"

namespace feed {

std::string Error::Message() const {
  switch (kind) {
    case Kind::NotAFeed:
      return "not a feed";
    case Kind::Malformed:
      return "damaged feed";
    case Kind::TooBig:
      return "feed too large";
  }
  return "not a feed";
}

}  // namespace feed
