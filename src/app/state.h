// Parts of the App's state in owners of their own, each keeping its rules:
// the selection on the reading screen and the decoded pictures.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/picture.h"

namespace app {

// Decoded pictures kept: at most this many,
inline constexpr size_t kDecodedPictures = 16;
// and at most this many bytes of pixels (a few screens' worth).
inline constexpr size_t kDecodedPictureBytes = 24 << 20;

// The passage marked on the reading screen: its first and last word, and
// whether the pen was lifted (its actions are shown). Both change together.
struct Selection {
  std::optional<std::pair<ui::Pos, ui::Pos>> sel;  // start and end word, in marking order
  bool selDone = false;

  explicit operator bool() const { return sel.has_value(); }
  // Being marked: the pen is still down.
  [[nodiscard]] bool Marking() const { return sel && !selDone; }
  // The pen went down on a word.
  void Begin(ui::Pos at) {
    sel = std::pair{at, at};
    selDone = false;
  }
  // The pen moved to a word; false when that changes nothing.
  bool Extend(ui::Pos at) {
    if (!Marking() || sel->second == at) return false;
    sel->second = at;
    return true;
  }
  // The pen was lifted on a word; false when nothing was being marked.
  bool Finish(ui::Pos at) {
    if (!Marking()) return false;
    sel->second = at;
    selDone = true;
    return true;
  }
  // No selection; true when one was still being marked (the fast waveform
  // it runs on must end with it).
  bool Clear() {
    const bool marking = Marking();
    sel.reset();
    selDone = false;
    return marking;
  }
};

// The decoded-picture cache. Pictures are asked for while the reading
// screen is drawn and while a page is laid out, so it has a lock of its
// own (imu). A caller may hold the App's lock when it calls in; nothing
// here takes that lock, so the order is always the App's first.
class PictureStore {
 public:
  // The picture of an address: the one kept, else what decode gives (run
  // under the lock, so that a picture is decoded once), kept within
  // kDecodedPictures pictures and kDecodedPictureBytes bytes: when the next
  // would not fit, the store starts afresh. None when decode gives none.
  std::shared_ptr<const ui::Image> Get(const std::string& address,
                                       const std::function<std::optional<ui::Image>()>& decode);
  // The size of a picture kept, without decoding anything.
  [[nodiscard]] std::optional<ui::PictureSize> SizeOf(const std::string& address) const;
  // The addresses kept (tests).
  [[nodiscard]] std::vector<std::string> Addresses() const;

 private:
  mutable std::mutex imu;
  std::map<std::string, std::shared_ptr<const ui::Image>, std::less<>> imgs;
  size_t imgBytes = 0;  // the pixels of imgs
};

}  // namespace app
