#pragma once
// The console's pictures. They are drawn once, at first use, so the console ships no image
// files. The indexes of the view and state images are stored by the list views and the state
// display, so they never change meaning.
#include <QIcon>
#include <QPixmap>

namespace Pictures {

// View images, 16 x 16: the marks of the list views.
enum ViewImage : int {
  ViewCross = 0,      // refused mask, right not granted, inactive entry, no transfer
  ViewTick = 1,       // admitted mask, right granted, active entry
  ViewArrowDown = 2,  // a file being sent to the client
  ViewArrowUp = 3,    // a file being received from the client
  ViewCount
};

// State images, 32 x 32: the lamp of the server's state.
enum StateImage : int {
  StateGreen = 0,   // running, online
  StateOrange = 1,  // running, offline
  StateRed = 2,     // stopped
  StateCount
};

// Menu images, 16 x 16: the command buttons and menu entries; MenuTray is the tray icon.
enum MenuImage : int {
  MenuConnect = 0,
  MenuDisconnect = 1,
  MenuSaveToMemory = 2,
  MenuSavePermanently = 3,
  MenuAddGroup = 4,
  MenuDeleteGroup = 5,
  MenuAddUser = 6,
  MenuDeleteUser = 7,
  MenuTray = 8,
  MenuHelp = 9,
  MenuAbout = 10,
  MenuCount
};

// Section images, 32 x 32: index 0 to 3 for the sections 1 (settings) to 4 (users).
enum SectionImage : int { SectionSettings = 0, SectionActivity = 1, SectionGroups = 2, SectionUsers = 3, SectionCount };

// An index outside a list gives a null icon or pixmap.
QIcon View(int index);
QPixmap State(int index);
QIcon Menu(int index);
QIcon Section(int index);

// The program's emblem (the tray icon's picture) at any size, for the about box.
QPixmap Emblem(int size);

}  // namespace Pictures
