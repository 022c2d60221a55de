// The product: Vortiglade's application and its saver window.
#pragma once

#include "shell/scrnsav.h"

constexpr char kAppName[] = "ScreenSaver.Vortiglade";

class TMyScrnSavApp : public TScrnSavApp {
 public:
  explicit TMyScrnSavApp(const char* name) : TScrnSavApp(name) {}
  ~TMyScrnSavApp() override = default;
  void CreateSaverWindow() override;
  void CreateConfigDialog() override;
};

// The program's main function, called by the platform's start-up.
int SaverMain(int argc, char** argv);
