// The configuration dialog: loads the saver's settings into its controls when it opens and
// writes them back when the user confirms with OK; every other way of closing writes nothing.
#pragma once

#include "platform/owl.h"

class TScrnSavDlg : public TDialog {
 public:
  TScrnSavDlg(TWindow* parent, const char* resourceId, TModule* module);
  ~TScrnSavDlg() override;

  // Writes the settings, then closes with retValue; stays open if the file cannot be written.
  void CloseWindow(int retValue = IDCANCEL) override;
  // Loads the settings into the controls.
  void SetupWindow() override;
  const TResponseTable* GetResponseTable() const override;
};
