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

// Blacks out the screen, shows the splash while the first picture is computed, and drives the
// engine from idle time.
class TMyScrnSavWindow : public TScrnSavWindow {
 public:
  TMyScrnSavWindow(TWindow* parent, const char* title, TModule* module);
  ~TMyScrnSavWindow() override;

  const TResponseTable* GetResponseTable() const override;
  int16_t IdleStep() override;
  const char* GetClassName() override;
  void GetWindowClass(WNDCLASS& wc) override;
  void EvClose();

  int16_t screenW;
  int16_t screenH;
};

// Set once the engine exists; never reset while the program runs.
extern int16_t engineStarted;
// Only tests call this, to start each case as a fresh program would.
void ResetEngineStartedForTesting();

// The program's main function, called by the platform's start-up.
int SaverMain(int argc, char** argv);
