// The dialog holds no settings of its own: the controls hold the values between the setup hook,
// which reads control.ini, and the close hook, which writes it on OK.
#include "settings/scrnsavdlg.h"

#include <string>

#include "resources/configure_dialog.h"
#include "settings/settings.h"

namespace {

constexpr TResponseTableEntry kDialogEntries[] = {
    OnCommand<&TDialog::CmCancel>(IDCANCEL),
};

// A text with no number in it gives the number the key's default text gives.
int NumberOrDefault(const char* key, const char* defaultText) {
  int value = 0;
  settings::ScanInt(defaultText, &value);
  char text[settings::ValueSize];
  settings::ReadSetting(key, defaultText, text);
  settings::ScanInt(text, &value);
  return value;
}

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
  CheckDlgButton(Handle, IDC_SHOWSTATUS, CheckState(NumberOrDefault(settings::ShowStatus, settings::DefaultShowStatus)));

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
  char text[settings::ValueSize];
  wsprintf(text, "%d", static_cast<int>(IsDlgButtonChecked(Handle, IDC_SHOWSTATUS)));
  bool saved = settings::WriteSetting(settings::ShowStatus, text);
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
  // The first failure stops the writes: the next try rewrites all four.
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
