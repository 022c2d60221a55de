// The dialog holds no settings of its own: the controls hold the values between the setup hook,
// which reads control.ini, and the close hook, which writes it on OK.
#include "settings/scrnsavdlg.h"

#include <string>

#include "platform/profile_batch.h"
#include "resources/configure_dialog.h"
#include "settings/settings.h"

namespace {

constexpr TResponseTableEntry kDialogEntries[] = {
    OnCommand<&TDialog::CmCancel>(IDCANCEL),
};

// The file the settings live in: a bare name such as control.ini is in the Windows directory.
std::string SettingsFilePath() {
  std::string path(GetWindowsDirectory(nullptr, 0), '\0');
  path.resize(GetWindowsDirectory(path.data(), static_cast<UINT>(path.size())));
  if (path.empty() || path.back() != '/') path += '/';
  return path + settings::FileName;
}

// Saying nothing would let the user believe the settings were kept.
void ReportFailedSave(HWND owner) {
  const std::string text = "The settings could not be saved in " + SettingsFilePath() +
                           ".\n\nMake sure the file and its folder can be written, then press OK again, or "
                           "press Cancel to leave the settings as they were.";
  MessageBox(owner, text.c_str(), GetModuleBaseName(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

TScrnSavDlg::TScrnSavDlg(TWindow* parent, const char* resourceId, TModule* module)
    : TDialog(parent, resourceId, module) {}

TScrnSavDlg::~TScrnSavDlg() = default;

// Check states are 16-bit: a number read from the file keeps only its low 16 bits, so 65536
// opens unchecked rather than checked.
static UINT CheckState(int value) { return static_cast<UINT>(static_cast<uint16_t>(value)); }

void TScrnSavDlg::SetupWindow() {
  TDialog::SetupWindow();
  // The box shows what the saver will do with the value.
  char status[settings::ValueSize];
  settings::ReadSetting(settings::ShowStatus, settings::DefaultShowStatus, status);
  CheckDlgButton(Handle, IDC_SHOWSTATUS, static_cast<UINT>(settings::ShowStatusOf(status)));

  int mandelbrot = 0, julia = 0;
  settings::ScanIntPair(settings::DefaultFractalType, &mandelbrot, &julia);
  char text[settings::ValueSize];
  settings::ReadSetting(settings::FractalType, settings::DefaultFractalType, text);
  settings::ScanIntPair(text, &mandelbrot, &julia);
  CheckDlgButton(Handle, IDC_MANDELBROT, CheckState(mandelbrot));
  CheckDlgButton(Handle, IDC_JULIA, BST_INDETERMINATE);

  settings::ReadSetting(settings::MaxIterations, settings::DefaultMaxIterations, text);
  SetDlgItemText(Handle, IDC_MAXITERATIONS, text);
  settings::ReadSetting(settings::ZoomFactor, settings::DefaultZoomFactor, text);
  SetDlgItemText(Handle, IDC_ZOOMFACTOR, text);
}

void TScrnSavDlg::CloseWindow(int retValue) {
  // The four writes go into one replacement of the file, so a failure at any of them, or at the
  // replacement, leaves control.ini as it was: OK saves all four settings or none.
  platform::ProfileBatch save(settings::FileName);
  char text[settings::ValueSize];
  wsprintf(text, "%d", static_cast<int>(IsDlgButtonChecked(Handle, IDC_SHOWSTATUS)));
  bool saved = save.Begun() && settings::WriteSetting(settings::ShowStatus, text);
  if (saved) {
    wsprintf(text, "%d %d", static_cast<int>(IsDlgButtonChecked(Handle, IDC_MANDELBROT)),
             static_cast<int>(IsDlgButtonChecked(Handle, IDC_JULIA)));
    saved = settings::WriteSetting(settings::FractalType, text);
  }
  if (saved) {
    GetDlgItemText(Handle, IDC_MAXITERATIONS, text, sizeof text);
    saved = settings::WriteSetting(settings::MaxIterations, text);
  }
  if (saved) {
    GetDlgItemText(Handle, IDC_ZOOMFACTOR, text, sizeof text);
    saved = settings::WriteSetting(settings::ZoomFactor, text);
  }
  saved = saved && save.Commit();
  // Nothing was written: the next try writes all four again.
  if (!saved) {
    ReportFailedSave(Handle);
    return;
  }
  TDialog::CloseWindow(retValue);
}

const TResponseTable* TScrnSavDlg::GetResponseTable() const {
  static const TResponseTable table = MakeResponseTable(TDialog::GetResponseTable(), kDialogEntries);
  return &table;
}
