/*
 * Supplies the text tables of two drop-down menus: each list ends in a null pointer, and the
 * letter string after it follows the items' order, so both must change together.
 */
#include "ui/menu_items.h"

namespace qz {

const char FunctionMenuTitle[] = " Function ";
const char* const FunctionItems[] = {
    " T. Textool self-test       ",
    " L. Textool self-test loop  ",
    " C. Change I/O base address ",
    " D. DOS shell ",
    " Q. Quit ",
    nullptr,
};
const char FunctionItemKeys[] = "TLCDQ";

const char HelpMenuTitle[] = " Help ";
const char* const HelpItems[] = {
    " I. Introduction ",           " G. Getting Started ",    " D. Diagnostic ",
    " C. I/O port Configuration ", " S. DOS Shell and Quit ", nullptr,
};
const char HelpItemKeys[] = "IGDCS";

}  // namespace qz
