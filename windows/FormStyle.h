#pragma once

#include <QFont>

namespace tarvik {

// The designed sizes are outer sizes; the client area is what is left inside a usual frame.
inline constexpr int kFrameWidth = 8;
inline constexpr int kFrameHeight = 34;

// The secondary windows' font: Tahoma 8 pt where it exists, else the system's sans font.
inline QFont FormFont() {
    QFont font;
    font.setFamilies({"Tahoma", "DejaVu Sans", "sans-serif"});
    font.setPointSize(8);
    return font;
}

}  // namespace tarvik
