#include "Service.h"

#include "MyThread.h"

void MyThread::InstallService() {}

void UninstallService(QWidget*) {}
