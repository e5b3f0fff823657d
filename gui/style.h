#pragma once
// The window's whole look: the named colours, the level and status colours,
// and the application style sheet built from them.

#include <map>
#include <string>

class QWidget;

namespace vantrel {

// "#RRGGBB", upper-case digits: spliced into style snippets and rich text.
inline constexpr const char* BG = "#0F1115";
inline constexpr const char* SIDEBAR = "#0B0D11";
inline constexpr const char* CARD2 = "#14161B";
inline constexpr const char* BORDER = "#2C313B";
inline constexpr const char* TEXT = "#E8EAED";
inline constexpr const char* SUB = "#C9CDD4";
inline constexpr const char* MUTED = "#9AA0AB";
inline constexpr const char* DIM = "#5C6370";
inline constexpr const char* ACCENT = "#299DEF";
inline constexpr const char* ACCENT2 = "#5FE3FF";
inline constexpr const char* OK = "#3DD68C";
inline constexpr const char* WARN = "#F5A524";
inline constexpr const char* BAD = "#FF6B70";

// Text colours of list rows (at rest, under the pointer, selected), as the
// style sheet gives them; the category list, which draws its row texts
// itself, takes them from here.
inline constexpr const char* ROW_TEXT = MUTED;
inline constexpr const char* ROW_HOVER_TEXT = TEXT;
inline constexpr const char* ROW_SELECTED_TEXT = "#FFFFFF";

// Level -> colour; holds exactly the three levels.
extern const std::map<std::string, std::string> TIER_COLOR;
// Status text shown in the table -> colour; "..." is the text before the
// first status check. Callers bring their own fallback for other texts.
extern const std::map<std::string, std::string> STATUS_COLOR;

// The application style sheet (UTF-8). Widgets get their special look by the
// object names "Sidebar", "LogBox" and "primary".
extern const std::string STYLE;

// Gives `pane` the fixed-pitch face of log and listing panes: Consolas 9 pt,
// or where that family is missing the platform's own fixed-pitch family, so
// columns line up on every system. Set through the pane's own style sheet,
// which outweighs the general font rule of STYLE (setFont would not). Needs
// the application object.
void use_mono_font(QWidget* pane);

}  // namespace vantrel
