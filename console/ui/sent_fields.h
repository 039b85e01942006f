#pragma once
// What the window shows of the fields that "Zapisz do pamięci vezudia" sends, and whether
// anything at all differs from what the daemon last confirmed, so that closing the window,
// quitting or disconnecting can ask before edits are lost.
#include "model/config_records.h"

#include <QString>
#include <vector>

class MainWindow;

// A server option, named as "SOPT SET" names it, as its control reads for sending.
QString ShownOption(const MainWindow& window, const QString& name);

// The server's IP masks as the list shows them.
std::vector<IPAccessNode> ShownServerIPAccess(const MainWindow& window);

// True when the upload would send something (lists not read whole are not sent, so they count
// for nothing here either).
bool HasUnsentEdits(const MainWindow& window);
