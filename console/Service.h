#pragma once
// Installing the daemon as a systemd service and removing it again.
class QWidget;

// The removal, run on the GUI thread; it needs no connection to the daemon.
void UninstallService(QWidget* parent);
