// The general screen-saver classes: an application that runs either a configuration dialog or
// a full-screen saver window, and that window, which closes on any input.
#pragma once

#include <cstdint>

#include "platform/owl.h"

class TScrnSavWindow;

class TScrnSavApp : public TApplication {
 public:
  explicit TScrnSavApp(const char* name);
  ~TScrnSavApp() override;

  int Run() override;
  void InitMainWindow() override;
  bool IdleAction(long idleCount) override;
  virtual void CreateSaverWindow();
  virtual void CreateConfigDialog();

  int16_t configMode = 0;
  TDialog* configDialog = nullptr;
  TScrnSavWindow* saverWindow = nullptr;
};

class TScrnSavWindow : public TFrameWindow {
 public:
  TScrnSavWindow(TWindow* parent, const char* title, TModule* module);
  ~TScrnSavWindow() override;

  void SetupWindow() override;
  const TResponseTable* GetResponseTable() const override;
  // One unit of idle work; nonzero to be called again at once.
  virtual int16_t IdleStep();
  const char* GetClassName() override;
  void GetWindowClass(WNDCLASS& wc) override;

  struct Point16 {
    int16_t x = 0;
    int16_t y = 0;
  };
  Point16 initialCursor;

  LRESULT EvMouseMove(WPARAM wParam, LPARAM lParam);
  void EvButtonDown();
  LRESULT EvActivate(WPARAM wParam, LPARAM lParam);
  LRESULT EvActivateApp(WPARAM wParam, LPARAM lParam);
  void EvKeyDown();
  LRESULT EvSysCommand(WPARAM wParam, LPARAM lParam);

 protected:
  void PostCloseRequest();
};
