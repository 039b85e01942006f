#pragma once
// Which controls of the main window can be used, by connection state and by section. The
// sections are 1 settings, 2 activity, 3 groups, 4 users.
class MainWindowForm;

// Returns the window to the settings section and enables the controls that need the daemon
// when connected, disables them (and empties what showed the daemon's state) when not.
void SetConnectedState(MainWindowForm& f, bool connected);
// The tree panel and its splitter.
void ShowNamesPanel(MainWindowForm& f, bool visible);
// The panel with the two save buttons.
void ShowSaveButtons(MainWindowForm& f, bool visible);
// Makes the section's pages the only visible tabs; any number but 1 to 4 does nothing.
void ShowSectionPages(MainWindowForm& f, short section);
void SelectSection(MainWindowForm& f, int section);
