// Titles, item texts and letters of the program's two menus. Kept apart from
// the command table so that screens can be built from them on their own.
#pragma once
#include <cstdint>

namespace qz {

// The title on the left of the menu bar.
inline constexpr const char* kMenuBarTitle = " QZ-9100 Hardware Diagnostic Test  V1.00";

extern const char FunctionMenuTitle[];
inline constexpr uint16_t FunctionMenuKey = 'F';
extern const char* const FunctionItems[];  // ended by a null pointer
extern const char FunctionItemKeys[];

extern const char HelpMenuTitle[];
inline constexpr uint16_t HelpMenuKey = 'R';  // R, not H, selects Help on the bar
extern const char* const HelpItems[];         // ended by a null pointer
extern const char HelpItemKeys[];

}  // namespace qz
