#include "shell/vortiglade.h"

void TMyScrnSavApp::CreateSaverWindow() { TScrnSavApp::CreateSaverWindow(); }

void TMyScrnSavApp::CreateConfigDialog() { TScrnSavApp::CreateConfigDialog(); }

int SaverMain(int, char**) {
  int status;
  {
    TMyScrnSavApp app(kAppName);
    status = app.Run();
  }
  return status;
}
