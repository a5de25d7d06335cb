#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace vantrel {

// A colour as the board stores it: red in the lowest byte, green in the next,
// blue in the third. A negative value names a system colour by its lowest byte.
using Color = std::int32_t;

constexpr Color rgbColor(int red, int green, int blue) {
    return Color(red | (green << 8) | (blue << 16));
}
// #RRGGBB as written in colour tables.
constexpr Color htmlColor(std::uint32_t rrggbb) {
    return rgbColor(int((rrggbb >> 16) & 0xFF), int((rrggbb >> 8) & 0xFF), int(rrggbb & 0xFF));
}

constexpr bool isSystemColor(Color c) { return c < 0; }
constexpr int systemColorIndex(Color c) { return int(std::uint32_t(c) & 0xFF); }

// The system colours the board uses (the classic Windows colour indices).
enum class SystemColor : int { Window = 5, ButtonText = 18, DarkShadow3D = 21 };
constexpr Color systemColor(SystemColor s) { return Color(std::uint32_t(0xFF000000u) | std::uint32_t(s)); }
inline constexpr Color clWindow = systemColor(SystemColor::Window);
inline constexpr Color clBtnText = systemColor(SystemColor::ButtonText);
inline constexpr Color cl3DDkShadow = systemColor(SystemColor::DarkShadow3D);

// Background of a percentage cell for its integer value; nullopt for 0 (the
// cell keeps its column's colour).
std::optional<Color> PercentColor(int value);

// Background of a status cell for its exact word ("FINISH", "LIVE", "CANCEL",
// "SOON"); nullopt for any other text.
std::optional<Color> StatusColor(QStringView status);

} // namespace vantrel
