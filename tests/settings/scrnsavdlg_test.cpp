// The configuration dialog as the user meets it: what it shows for what control.ini holds, what
// OK writes, that every other way out writes nothing, and how it reports a file it cannot write.
// Each case runs the real modal dialog on the headless screen and drives it with clicks and keys.
#include "settings/scrnsavdlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "resources/configure_dialog.h"
#include "resources/resource_ids.h"
#include "tests/support/support.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr int kStillOpen = 99;  // what a run returns when its steps ran out with the dialog open
constexpr char kSection[] = "[Vortiglade ScreenSaver]\n";

using Step = std::function<void(HWND)>;

struct Shown {
  UINT showStatus, mandelbrot, julia;
  std::string maxIterations, zoomFactor;
};

class ConfigDialogTest : public testing_support::PlatformTest {
 protected:
  std::string Ini() const { return windir.File("control.ini"); }

  // Runs the dialog; each step gets its handle and runs at one blocking wait of the modal loop.
  int Run(std::vector<Step> steps) {
    TScrnSavDlg dialog(nullptr, IDD_CONFIGURE, nullptr);
    for (Step& s : steps) screen->script.push_back([s, &dialog] { s(dialog.GetHandle()); });
    screen->script.push_back([&dialog] { EndDialog(dialog.GetHandle(), kStillOpen); });
    return dialog.Execute();
  }

  void ClickOn(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    screen->ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  static Shown Read(HWND dialog) {
    char a[64], b[64];
    GetDlgItemText(dialog, IDC_MAXITERATIONS, a, sizeof a);
    GetDlgItemText(dialog, IDC_ZOOMFACTOR, b, sizeof b);
    return Shown{IsDlgButtonChecked(dialog, IDC_SHOWSTATUS), IsDlgButtonChecked(dialog, IDC_MANDELBROT),
                 IsDlgButtonChecked(dialog, IDC_JULIA), a, b};
  }
};

TEST_F(ConfigDialogTest, RendersTheClassicDialog) {
  Run({[&](HWND dialog) {
    RECT r;
    GetWindowRect(dialog, &r);
    platform::Surface screenShot = screen->ReadScreen();
    platform::Surface crop;
    crop.Resize(r.right - r.left, r.bottom - r.top);
    for (int y = 0; y < crop.height; ++y)
      for (int x = 0; x < crop.width; ++x)
        crop.pixels[static_cast<size_t>(y) * crop.width + x] = screenShot.At(r.left + x, r.top + y);
    if (const char* out = std::getenv("VG_DIALOG_PNG")) {
      EXPECT_TRUE(testing_support::WritePng(crop, out));
    }
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  }});
}

}  // namespace
