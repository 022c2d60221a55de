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

// A path longer than a message box can show keeps its start and its end, where the file's own
// name is, and loses its middle.
std::string Shortened(const std::string& path) {
  constexpr size_t kHead = 40, kTail = 120;
  if (path.size() <= kHead + kTail + 3) return path;
  return path.substr(0, kHead) + "..." + path.substr(path.size() - kTail);
}

// Saying nothing would let the user believe the settings were kept; saying why lets them mend it.
void ReportFailedSave(HWND owner, const platform::ProfileBatch& save) {
  std::string why = save.Failure();
  const std::string text = "The settings could not be saved in " +
                           Shortened(save.Path().empty() ? std::string(settings::FileName) : save.Path()) +
                           (why.empty() ? std::string() : ": " + why) +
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
    ReportFailedSave(Handle, save);
    return;
  }
  TDialog::CloseWindow(retValue);
}

const TResponseTable* TScrnSavDlg::GetResponseTable() const {
  static const TResponseTable table = MakeResponseTable(TDialog::GetResponseTable(), kDialogEntries);
  return &table;
}
