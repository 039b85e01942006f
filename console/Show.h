#pragma once
// Moving values between the model and the window's pages.
#include "Defines.h"

#include <QString>

class TFMainForm;

// The decimal text of a limit.
QString NumberText(int32_t n);

// Fills the server's pages from the model's server.
void ShowServer(TFMainForm& form, const Server& server);
