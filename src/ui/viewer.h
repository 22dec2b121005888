// The picture viewer: one picture on a screen of its own.
#pragma once

#include <memory>
#include <string_view>

#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/kit.h"

namespace ui {

// A picture on a screen of its own, as large as the screen allows and
// centred; without a picture, what says so. scaled: the picture at the
// size it is drawn, kept by the caller for the next draws (reset when it
// is not of this screen's size).
[[nodiscard]] Image DrawPicture(const Kit& k, const Geometry& g, const Image* picture,
                                std::shared_ptr<const Image>& scaled, std::string_view alt);

}  // namespace ui
