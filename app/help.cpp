// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/help.h"

#include "ui/ui.h"

namespace qz {

namespace {

// Each page is printed text by text, every text exactly as it stands.
constexpr const char* kIntroduction[] = {
    "\n",
    " 1. The  QZ-9100 universal programmer  self-diagnostic  kit is  designed to\n",
    "    help users to do the preliminary test on the QZ-9100.\n\n",
    "    In case of  any problem  detected by  this diagnostic kit,  user should\n",
    "    contact his local distributor for further assist.  We strongly  suggest\n",
    "    users not to open the case of the QZ-9100 for any repair attempt.\n\n",
    " 2. System  requirement\n\n",
    "       Hardware :\n",
    "               Computer :  IBM PC 286, 386, 486 & compatible.\n",
    "              Interface :  Standard IBM printer port.\n",
    "       Software :\n",
    "                    O.S : M.S. DOS 3.0 and up.\n",
    "     Diagnostic program : QZCHECK.EXE.",
    nullptr,
};

// The closing nullptr is the only mark of the array's length: ShowHelpPage takes no count and
// would read past the end without it. The layout is made by hand, with line ends inside the texts,
// and "\n\n" leaves a blank line. This page has 21 line ends, so check an added line against the
// height of the window that ShowHelpPage opens.
constexpr const char* kGettingStarted[] = {
    "\n",
    " 1. Set up  the  QZ-9100 programmer  and  make sure all the connections  are\n",
    "    correctly made.\n",
    " 2. Boot up DOS and enter the directory where you put the software programs\n",
    "    of QZ-9100(say \\QZ9100).\n",
    " 3. Locate the file QZCHECK.EXE.  (If you can't find the file, you will find\n",
    "    this file in the software disk No.3)\n",
    " 4. Execute the program by typing  QZCHECK right after C:\\QZ9100>,   You will \n",
    "    see the main menu shows out as follows.\n\n",
    "         Error indentication on hardware\n",
    "            Press <Q> to quit\n",
    "            Or press <CR> to continue ...\n\n",
    " This may be due to incorrect I/O port selection.  You may press <Enter> to\n",
    " get into  the main menu  anyway  and  correct  the  I/O port  selection as\n",
    " described in section <I/O port configuration>.\n\n",
    " Of course,  you  might  want to  check all the connections between your PC,\n",
    " cable and QZ-9100 Programmer.    Also,  you should check  the power of  the\n",
    " programmer.  If the power is on, you will see the <ON> LED is lit.\n",
    nullptr,
};

// The last text has no line end, so output stops right behind its final word, on the 13th line of
// the page. The text quotes labels such as <Textool self-test>, so it has to follow when their
// wording on the screen changes.
constexpr const char* kDiagnostic[] = {
    "\n",
    " 1. Go back to main menu screen. You will see only one message <Function> is\n",
    "    highlighted.\n",
    " 2. To do the diagnostic, You may simply press <Enter> if you  see the high-\n",
    "    lighted bar is right on the slection <Textool self-test>. You may use up\n",
    "    or  down arrow key  on  your keyboard to move the highlighted bar to the\n",
    "    selection you want. You may also simply  press  first  character of each\n",
    "    selection to activate the action you desired.\n",
    " 3. Diagnostic process will be started right after you have correctly chosen\n",
    "    the selection. If nothing wrong with the QZ-9100 programmer, you may make\n",
    "    make the  programming is  O.K. If this diagnostic program has detected out\n",
    "    any malfunction pin,  please consult your local representative or \n",
    "    distributor for help.",
    nullptr,
};

// The three lines of the error message also stand in kGettingStarted, indented differently, so a
// change of wording belongs in both. With 21 line ends and a last text that has none, the page
// fills 22 lines.
constexpr const char* kIoPortConfiguration[] = {
    "\n",
    " 1. There are chances that the I/O port  used by your  QZ-9100  programmer is\n",
    "    not identical with the I/O port you configured for the software program.\n",
    " 2. If it is the case, you will receive an error message as follows...\n\n",
    "             Error indentication on hardware\n",
    "                Press <Q> to quit\n",
    "                Or press <CR> to continue ...\n\n",
    " 3. Normally, all you have to do is to reconfigure the I/O  port setting  for\n",
    "    the QZ-9100 software program. The same situation is also possibly happened\n",
    "    happened  when  you  are  planning to  run  the  self-diagnostic  program\n",
    "    described here.\n",
    " 4. You may choose <Change I/O base address> from the screen, If the I/O port\n",
    "    isn't correctly set.  You will see a result report screen as follows.\n",
    " 5. The message  <Programmer does not exist>  means you  have to redefine the\n",
    "    I/O port address to the correct setting. You may try to select  the other\n",
    "    2 addresses in turns until you have the correct setting.\n",
    " 6. If the  correct  I/O port  is selected, the program will respond with the\n",
    "    message <Programmer exist> to indicate that you have  correctly  set  the\n",
    "    I/O port address  and  the programmer  should be  able  to  operate or do\n",
    "    diagnostic process properly.",
    nullptr,
};

// The prompt quoted here, with its two '>' signs, is the one RunDosShell sets through PROMPT, so
// the two must change together. The four line ends after it leave three blank lines between the
// sections.
constexpr const char* kDosShellAndQuit[] = {
    "\n",
    " 1. DOS shell\n\n",
    "    Choose this, will allow the user to temporarily exit from the diagnostic\n",
    "    program to DOS.  You may get back to this diagnostic  program  by typing\n",
    "    <EXIT> right after the DOS prompt C:\\>>. \n\n\n\n",
    " 2. Quit\n\n",
    "    To terminate the program, you can simply choose the <Quit> selection and\n",
    "    exit to DOS.\n",
    nullptr,
};

}  // namespace

// Shows one page in place of the main window and returns only after a key is read. `texts` must
// end with nullptr; an array holding nothing else gives an empty page that still waits for the
// key. When the window can't be opened, the function returns before it hides the main window, so
// the caller's screen stays as it was.
void ShowHelpPage(Ui& ui, const char* title, const char* const* texts) {
  Window page = ui.OpenWindow(0, 0, 24, 80);
  // Without memory for the page there is nothing to show; a null handle
  // would otherwise stand for the newest window.
  if (page == nullptr) return;
  ui.StylePageWindow(page, title);
  // Hidden only after the null check, so that each path that hides the main window also reaches
  // the ShowWindow at the end.
  ui.HideWindow(ui.MainWindow);
  ui.ShowWindow(page);
  // Writes the texts in array order and adds nothing between them, so a text without a line end is
  // continued by the next one.
  for (const char* const* t = texts; *t != nullptr; ++t) ui.WindowPuts(page, *t);
  // Any key closes the page; the second code of an extended key goes too.
  ui.ReadConsoleKey();
  // The page is opened anew on each call, so it has to be closed here, before the main window
  // comes back; otherwise every visit to the help would leave a window open.
  ui.CloseWindow(page);
  ui.ShowWindow(ui.MainWindow);
}

// This and the functions below only pair a title with its array. The blanks around each title are
// part of the string and go to StylePageWindow as they are.
void HelpIntroduction(Ui& ui) { ShowHelpPage(ui, " Introduction ", kIntroduction); }

void HelpGettingStarted(Ui& ui) { ShowHelpPage(ui, " Getting Started ", kGettingStarted); }

void HelpDiagnostic(Ui& ui) { ShowHelpPage(ui, " Diagnostic ", kDiagnostic); }

// kGettingStarted sends the reader to this page by its title, <I/O port configuration>, so a new
// title needs a change there too.
void HelpIoPortConfiguration(Ui& ui) { ShowHelpPage(ui, " I/O port configuration ", kIoPortConfiguration); }

void HelpDosShellAndQuit(Ui& ui) { ShowHelpPage(ui, " DOS shell and Quit ", kDosShellAndQuit); }

}  // namespace qz
