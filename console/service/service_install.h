#pragma once
// Installing the daemon as a systemd service and removing it again.
#include "jobs/window_prompts.h"

#include <QString>

// The unit that runs the daemon's executable as the service; the path must already be one that
// the installation accepts.
QString ServiceUnitText(const QString& executable);

// The removal, run on the GUI thread; it needs no connection to the daemon.
void UninstallService(WindowPrompts& prompts);
