// The configuration dialog as the user meets it: what it shows for what control.ini holds, what
// OK writes, that every other way out writes nothing, and how it reports a file it cannot write.
// Each case runs the real modal dialog on the headless screen and drives it with clicks and keys.
#include "settings/scrnsavdlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/profile.h"
#include "platform/host/inspect.h"
#include "resources/configure_dialog.h"
#include "resources/resource_ids.h"
#include "tests/support/support.h"
#include "tools/png.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Drives the real modal configuration dialog and compares what it shows and what control.ini holds
// afterwards. A run queues its steps on the headless screen, one for each blocking wait of the
// modal loop, and then a last step that closes the dialog with a result of its own, so a dialog
// that fails to close cannot hang the test. Steps inject clicks and keys, which the loop handles
// once the step returns, so a result is looked at in a later step or after the run. Failed saves
// are provoked through the environment, file modes or a write hook, and their reports are read
// from stderr.
constexpr int kStillOpen = 99;  // what a run returns when its steps ran out with the dialog open
constexpr char kSection[] = "[Vortiglade ScreenSaver]\n";

using Step = std::function<void(HWND)>;

// The first three are button states: 0 unchecked, 1 checked, 2 indeterminate.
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
    // The handle is fetched when the step runs, because the window does not exist yet while the
    // script is being filled.
    for (Step& s : steps) screen->script.push_back([s, &dialog] { s(dialog.GetHandle()); });
    // Reached only if the steps left the dialog open.
    screen->script.push_back([&dialog] { EndDialog(dialog.GetHandle(), kStillOpen); });
    const int result = dialog.Execute();
    // A dialog that closed early leaves steps behind. They refer to the local dialog object and
    // must not survive this call.
    screen->script.clear();
    return result;
  }

  // Clicks the centre of the control in screen coordinates, so the click goes through the same hit
  // testing as a user's.
  void ClickOn(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    screen->ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  void ShiftTab() {
    // Shift is queued down before Tab and up after it. The dialog sees it held when it reads the
    // Tab, because the key state follows the messages being read.
    platform::InjectKey(VK_SHIFT, true);
    screen->PressKey(VK_TAB, '\t');
    platform::InjectKey(VK_SHIFT, false);
  }

  static Shown Read(HWND dialog) {
    char a[64], b[64];
    GetDlgItemText(dialog, IDC_MAXITERATIONS, a, sizeof a);
    GetDlgItemText(dialog, IDC_ZOOMFACTOR, b, sizeof b);
    return Shown{IsDlgButtonChecked(dialog, IDC_SHOWSTATUS), IsDlgButtonChecked(dialog, IDC_MANDELBROT),
                 IsDlgButtonChecked(dialog, IDC_JULIA), a, b};
  }
};

// Without the saver's section the dialog shows the defaults, and OK writes the four keys in
// order after what the file already held. VG_DIALOG_PNG names a file to save the picture in.
TEST_F(ConfigDialogTest, OpensWithTheDefaultsAndOkWritesThemInOrder) {
  WriteFile(Ini(), "[Desktop]\nPattern=(None)\n");
  Shown shown{};
  Run({[&](HWND dialog) {
    shown = Read(dialog);
    if (const char* out = std::getenv("VG_DIALOG_PNG")) {
      RECT r;
      GetWindowRect(dialog, &r);
      // The screen is read whole and cut to the dialog's rectangle, so the picture holds the
      // dialog alone.
      const platform::Surface all = screen->ReadScreen();
      platform::Surface crop;
      crop.Resize(r.right - r.left, r.bottom - r.top);
      for (int y = 0; y < crop.height; ++y)
        for (int x = 0; x < crop.width; ++x)
          crop.pixels[static_cast<size_t>(y) * crop.width + x] = all.At(r.left + x, r.top + y);
      EXPECT_TRUE(tools::WritePng(crop, out));
    }
    ClickOn(dialog, IDOK);
  }});
  EXPECT_EQ(shown.showStatus, BST_UNCHECKED);
  EXPECT_EQ(shown.mandelbrot, BST_CHECKED);
  // Indeterminate has the value 2, which is where the second number in "FractalType=1 2" comes
  // from.
  EXPECT_EQ(shown.julia, BST_INDETERMINATE);
  EXPECT_EQ(shown.maxIterations, "100");
  EXPECT_EQ(shown.zoomFactor, "2");
  // The new section is set off from the existing text by a blank line, and the earlier lines stay
  // as they were.
  EXPECT_EQ(ReadFile(Ini()), std::string("[Desktop]\nPattern=(None)\n\n") + kSection +
                                 "ShowStatus=0\nFractalType=1 2\nMaxIterations=100\nZoomFactor=2\n");
}

TEST_F(ConfigDialogTest, ShowsWhatTheFileHoldsAndOkWritesTheStatesBack) {
  // What is written comes from the box states, not from the text that was read: ShowStatus=2 shows
  // as unchecked and goes back as 0. Numbers are read from the front of the value, so " 1x" counts
  // as 1 and "  0junk" as 0. The second number of FractalType does not affect the Julia box, which
  // stays at 2 and is written as 2. A 40-digit zoom factor is cut to its first 31 characters.
  struct Case {
    const char* what;
    const char* values;  // lines of the saver's section
    Shown shown;
    const char* writtenShowStatus;
    const char* writtenFractalType;
  } cases[] = {
      {"status on", "ShowStatus=1\n", {1, 1, 2, "100", "2"}, "1", "1 2"},
      {"Mandelbrot off, Julia read and ignored", "FractalType=0 1\n", {0, 0, 2, "100", "2"}, "0", "0 2"},
      {"one number only", "FractalType=1\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"fields as text", "MaxIterations=250\nZoomFactor=2.5\n", {0, 1, 2, "250", "2.5"}, "0", "1 2"},
      {"numbers after blanks and before junk", "ShowStatus= 1x\nFractalType=  0junk\n", {1, 0, 2, "100", "2"}, "1",
       "0 2"},
      // No number: the key's default text decides (status off, Mandelbrot on).
      {"status without a number", "ShowStatus=yes\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"fractal type without a number", "FractalType=none\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"status of 1 given as text after a number", "ShowStatus=1 please\n", {1, 1, 2, "100", "2"}, "1", "1 2"},
      // The status box shows what the saver does with the value: only 1 draws the line.
      {"status of 2", "ShowStatus=2\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"status of -1", "ShowStatus=-1\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"status of 0x1", "ShowStatus=0x1\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      // A two-state box has no state 5: any number but 0 checks it.
      {"Mandelbrot of 5", "FractalType=5 0\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"Mandelbrot of -1", "FractalType=-1 0\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"16-bit check states", "ShowStatus=65536\nFractalType=65537 0\n", {0, 1, 2, "100", "2"}, "0", "1 2"},
      {"empty values", "MaxIterations=\nZoomFactor=\nShowStatus=\n", {0, 1, 2, "", ""}, "0", "1 2"},
      {"a value longer than 31 characters", "ZoomFactor=1234567890123456789012345678901234567890\n",
       {0, 1, 2, "100", "1234567890123456789012345678901"}, "0", "1 2"},
  };
  for (const Case& c : cases) {
    WriteFile(Ini(), std::string(kSection) + c.values);
    Shown shown{};
    // The state is read before OK is clicked, so this is what the dialog loaded and not what it
    // saved.
    EXPECT_EQ(Run({[&](HWND dialog) {
                shown = Read(dialog);
                ClickOn(dialog, IDOK);
              }}),
              IDOK)
        << c.what;
    EXPECT_EQ(shown.showStatus, c.shown.showStatus) << c.what;
    EXPECT_EQ(shown.mandelbrot, c.shown.mandelbrot) << c.what;
    EXPECT_EQ(shown.julia, c.shown.julia) << c.what;
    EXPECT_EQ(shown.maxIterations, c.shown.maxIterations) << c.what;
    EXPECT_EQ(shown.zoomFactor, c.shown.zoomFactor) << c.what;
    char value[64];
    // The default "?" would give away a key that was never written, since no case expects it.
    GetPrivateProfileString("Vortiglade ScreenSaver", "ShowStatus", "?", value, sizeof value, "control.ini");
    EXPECT_STREQ(value, c.writtenShowStatus) << c.what;
    GetPrivateProfileString("Vortiglade ScreenSaver", "FractalType", "?", value, sizeof value, "control.ini");
    EXPECT_STREQ(value, c.writtenFractalType) << c.what;
  }
}

TEST_F(ConfigDialogTest, OnlyTheStatusBoxAndTheFieldsCanChange) {
  struct Case {
    const char* what;
    std::function<void(HWND)> act;
    const char* expected;
  } cases[] = {
      {"clicks on Mandelbrot and Julia",
       [this](HWND d) {
         // The click counts are chosen to expose a box that reacts: three toggles would leave
         // Mandelbrot unchecked, and two steps of a three-state box would move Julia off 2.
         for (int i = 0; i < 3; ++i) ClickOn(d, IDC_MANDELBROT);
         for (int i = 0; i < 2; ++i) ClickOn(d, IDC_JULIA);
       },
       "ShowStatus=0\nFractalType=1 2\nMaxIterations=100\nZoomFactor=2\n"},
      {"space on Mandelbrot", [this](HWND) { screen->PressKey(VK_SPACE, ' '); },
       "ShowStatus=0\nFractalType=1 2\nMaxIterations=100\nZoomFactor=2\n"},
      {"a click on Show status line", [this](HWND d) { ClickOn(d, IDC_SHOWSTATUS); },
       "ShowStatus=1\nFractalType=1 2\nMaxIterations=100\nZoomFactor=2\n"},
      {"two clicks on Show status line",
       [this](HWND d) {
         ClickOn(d, IDC_SHOWSTATUS);
         ClickOn(d, IDC_SHOWSTATUS);
       },
       "ShowStatus=0\nFractalType=1 2\nMaxIterations=100\nZoomFactor=2\n"},
      {"new iteration ceiling typed over the old",
       [this](HWND d) {
         // Going back with Shift+Tab makes the dialog select the whole text of the iteration
         // field, so the typing replaces "100" instead of adding to it.
         SetFocus(GetDlgItem(d, IDC_ZOOMFACTOR));
         ShiftTab();
         screen->TypeText("1000");
       },
       "ShowStatus=0\nFractalType=1 2\nMaxIterations=1000\nZoomFactor=2\n"},
      {"zoom factor emptied",
       [this](HWND d) {
         ClickOn(d, IDC_ZOOMFACTOR);
         // End puts the caret behind the "2", so Backspace removes it and the key is written with
         // an empty value.
         screen->PressKey(VK_END);
         screen->PressKey(VK_BACK);
       },
       "ShowStatus=0\nFractalType=1 2\nMaxIterations=100\nZoomFactor=\n"},
  };
  for (const Case& c : cases) {
    // Starting without a file makes the result the saver's section alone, whatever the previous
    // case wrote.
    std::remove(Ini().c_str());
    // OK comes in a step of its own, so the input of the first step has been worked off before the
    // click.
    const int result = Run({[&](HWND dialog) { c.act(dialog); }, [&](HWND dialog) { ClickOn(dialog, IDOK); }});
    EXPECT_EQ(result, IDOK) << c.what;
    EXPECT_EQ(ReadFile(Ini()), std::string(kSection) + c.expected) << c.what;
  }
}

TEST_F(ConfigDialogTest, EnterInEitherFieldConfirms) {
  for (int field : {IDC_MAXITERATIONS, IDC_ZOOMFACTOR}) {
    std::remove(Ini().c_str());
    const int result = Run({[&](HWND dialog) {
      ClickOn(dialog, field);
      // With the caret at the end the "5" is appended: 100 becomes 1005, and 2 becomes 25.
      screen->PressKey(VK_END);
      screen->TypeText("5");
      screen->PressKey(VK_RETURN, '\r');
    }});
    // Had Enter not confirmed, the run would have ended with kStillOpen instead.
    EXPECT_EQ(result, IDOK) << field;
    const std::string expected = field == IDC_MAXITERATIONS ? "MaxIterations=1005\nZoomFactor=2\n"
                                                            : "MaxIterations=100\nZoomFactor=25\n";
    EXPECT_EQ(ReadFile(Ini()), std::string(kSection) + "ShowStatus=0\nFractalType=1 2\n" + expected) << field;
  }
}

TEST_F(ConfigDialogTest, EveryOtherWayOutLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void(HWND)> leave;
  } cases[] = {
      {"Cancel button", [this](HWND d) { ClickOn(d, IDCANCEL); }},
      {"Esc key", [this](HWND) { screen->PressKey(VK_ESCAPE, 0x1B); }},
      {"window menu Close", [](HWND d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Alt+F4", [this](HWND) { screen->PressKey(VK_F4, 0, true); }},
      {"the host's close button", [](HWND d) { platform::InjectClose(d); }},
      {"Enter on the focused Cancel button",
       [this](HWND d) {
         // With the focus on Cancel, Enter must press that button and not the OK that it presses
         // from a field.
         SetFocus(GetDlgItem(d, IDCANCEL));
         screen->PressKey(VK_RETURN, '\r');
       }},
  };
  // The comment line, the blanks around the equals sign and the CRLF endings would be likely to
  // change if the file were rewritten, so an exact comparison catches even a save of equal values.
  const std::string before = "; kept as it is\r\n[Vortiglade ScreenSaver]\r\nMaxIterations = 300 \r\nShowStatus=0\r\n";
  for (const Case& c : cases) {
    // Without a file to begin with, leaving must not create one either.
    for (bool fileExists : {true, false}) {
      if (fileExists) WriteFile(Ini(), before);
      else std::remove(Ini().c_str());
      const int result = Run({[&](HWND dialog) {
                                // Real changes are made first; otherwise a way out that saved by
                                // mistake could go unnoticed.
                                ClickOn(dialog, IDC_SHOWSTATUS);
                                ClickOn(dialog, IDC_MAXITERATIONS);
                                screen->TypeText("9");
                              },
                              [&](HWND dialog) { c.leave(dialog); }});
      EXPECT_EQ(result, IDCANCEL) << c.what;
      if (fileExists) {
        EXPECT_EQ(ReadFile(Ini()), before) << c.what;
      } else {
        EXPECT_FALSE(testing_support::FileExists(Ini())) << c.what;
      }
    }
  }
}

TEST_F(ConfigDialogTest, ALongValueStaysWholeButTypingStopsAtTheFieldsWidth) {
  // Loaded text is not held to the field's visible width: all twenty digits must show and be
  // written back.
  const std::string twenty = "12345678901234567890";
  WriteFile(Ini(), std::string(kSection) + "MaxIterations=" + twenty + "\n");
  std::string shown, typed;
  Run({[&](HWND dialog) {
         shown = Read(dialog).maxIterations;
         ClickOn(dialog, IDC_ZOOMFACTOR);
         screen->PressKey(VK_END);
         // Ten digits after the existing "2" would make eleven characters, more than the field
         // takes.
         screen->TypeText("3456789012");
       },
       [&](HWND dialog) {
         typed = Read(dialog).zoomFactor;
         ClickOn(dialog, IDOK);
       }});
  EXPECT_EQ(shown, twenty);
  // Some of the digits fit after the 2, never all of them.
  ASSERT_GT(typed.size(), 1u);
  EXPECT_LT(typed.size(), 11u);
  // What was accepted must be an unbroken start of the sequence, with no digit skipped after the
  // field filled up. The exact length is left open.
  EXPECT_EQ(typed, std::string("23456789012").substr(0, typed.size()));
  char value[64];
  GetPrivateProfileString("Vortiglade ScreenSaver", "MaxIterations", "", value, sizeof value, "control.ini");
  EXPECT_EQ(value, twenty);
  GetPrivateProfileString("Vortiglade ScreenSaver", "ZoomFactor", "", value, sizeof value, "control.ini");
  // The file gets what the field showed, so the refused digits are not saved either.
  EXPECT_EQ(value, typed);
}

TEST_F(ConfigDialogTest, TabVisitsTheTabStopsInTemplateOrder) {
  // Six Tabs go round the five tab stops and back to the first; then two Shift+Tabs go back.
  std::vector<int> visited;
  std::vector<Step> steps;
  // Each step notes the focus before it presses the key, so an entry shows where the previous key
  // led. Six Tab steps, two Shift+Tab steps and the closing one give nine entries.
  for (int i = 0; i < 6; ++i)
    steps.push_back([&](HWND) {
      visited.push_back(GetDlgCtrlID(GetFocus()));
      screen->PressKey(VK_TAB, '\t');
    });
  for (int i = 0; i < 2; ++i)
    steps.push_back([&](HWND) {
      visited.push_back(GetDlgCtrlID(GetFocus()));
      ShiftTab();
    });
  // Records where the second Shift+Tab ended, which no earlier step could see.
  steps.push_back([&](HWND) { visited.push_back(GetDlgCtrlID(GetFocus())); });
  // No step closes the dialog, so the run's own last step does, and its result is of no interest
  // here.
  Run(steps);
  EXPECT_EQ(visited, (std::vector<int>{IDC_MANDELBROT, IDOK, IDCANCEL, IDC_MAXITERATIONS, IDC_ZOOMFACTOR,
                                       IDC_SHOWSTATUS, IDC_MANDELBROT, IDC_SHOWSTATUS, IDC_ZOOMFACTOR}));
}

// A field can never carry a line break into the file, not even one the program put there.
TEST_F(ConfigDialogTest, ALineBreakNeverReachesTheFile) {
  Run({[&](HWND dialog) {
    // The text set by the program is cut at the first line break, leaving "150". Otherwise
    // "[Other]" would begin a new section in the file.
    SetDlgItemText(dialog, IDC_MAXITERATIONS, "150\r\n[Other]\r\nKey=1");
    ClickOn(dialog, IDC_ZOOMFACTOR);
    // Line break characters that arrive as typed input must not enter the field: the zoom factor
    // is still "2" in the file.
    platform::InjectChar('\n');
    platform::InjectChar('\r');
    ClickOn(dialog, IDOK);
  }});
  EXPECT_EQ(ReadFile(Ini()),
            std::string(kSection) + "ShowStatus=0\nFractalType=1 2\nMaxIterations=150\nZoomFactor=2\n");
}

// A file that cannot be written is reported, naming it, and the dialog stays open for another
// try or for Cancel.
TEST_F(ConfigDialogTest, AFailedSaveIsReportedAndTheDialogStaysOpen) {
  // A regular file stands where a folder is needed, so no path below it can be created, whatever
  // rights the test runs with.
  const std::string blocker = windir.File("not-a-folder");
  WriteFile(blocker, "a file where the Windows directory should be");
  const std::string badWindir = blocker + "/windows";
  const std::string goodWindir = windir.File("windows");
  struct Case {
    const char* what;
    bool retryWritable;
    int result;
  } cases[] = {
      {"then Cancel", false, IDCANCEL},
      {"then OK once the folder can be written", true, IDOK},
  };
  for (const Case& c : cases) {
    setenv("WINDIR", badWindir.c_str(), 1);
    bool openAfterFailure = false;
    std::string report;
    // Capturing starts before the run and ends inside its second step, by which time the failure
    // from the first step has been reported.
    testing::internal::CaptureStderr();
    const int result = Run({[&](HWND dialog) {
                              ClickOn(dialog, IDC_SHOWSTATUS);
                              ClickOn(dialog, IDOK);
                            },
                            [&](HWND dialog) {
                              report = testing::internal::GetCapturedStderr();
                              openAfterFailure = IsWindow(dialog) && IsWindowVisible(dialog);
                              // The new folder takes effect on the next save with the same dialog
                              // still open, so the path must be worked out again for each try.
                              if (c.retryWritable) setenv("WINDIR", goodWindir.c_str(), 1);
                              ClickOn(dialog, c.retryWritable ? IDOK : IDCANCEL);
                            }});
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_TRUE(openAfterFailure) << c.what;
    // The report has to name the full path that failed, not just the file name.
    EXPECT_NE(report.find(badWindir + "/control.ini"), std::string::npos) << report;
    // Searching backwards from position 0 can only match there, so this checks that the report
    // begins with the module's name.
    EXPECT_EQ(report.rfind(GetModuleBaseName(), 0), 0u) << report;
    if (c.retryWritable) {
      // ShowStatus=1 shows that the click made before the failed save was still in the dialog for
      // the second one.
      EXPECT_EQ(ReadFile(goodWindir + "/control.ini"),
                std::string(kSection) + "ShowStatus=1\nFractalType=1 2\nMaxIterations=100\nZoomFactor=2\n");
    }
  }
}

// The report says in one clause why the save failed, and a path too long for a message box keeps
// its start and its file name and loses its middle.
TEST_F(ConfigDialogTest, AFailedSaveSaysWhy) {
  // The start of the path is modest, while its last folder name is 100000 characters long, far
  // beyond what a file system accepts.
  const std::string longWindir = windir.File(std::string(200, 'a') + "/" + std::string(100000, 'b'));
  // Each case arranges one cause of failure and names the clause that the report must contain for
  // it.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* says;
  } cases[] = {
      {"a read-only file",
       [&] {
         WriteFile(Ini(), "[Desktop]\n");
         chmod(Ini().c_str(), 0444);
       },
       ": the file is read-only."},
      {"a folder in the file's place", [&] { mkdir(Ini().c_str(), 0755); }, ": it is not a regular file."},
      {"a full disk",
       [] {
         // The hook returns false to make a step fail. Only the flush of the temporary file is
         // refused, and that is reported as a full disk.
         platform::SetProfileWriteHook(
             [](platform::ProfileWriteStep s) { return s != platform::ProfileWriteStep::SyncTemp; });
       },
       ": no space is left on the disk."},
      {"a very long Windows directory", [&] { setenv("WINDIR", longWindir.c_str(), 1); }, ": the path is too long."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    testing::internal::CaptureStderr();
    // The first step's save fails and the dialog stays, so a second step has to cancel it.
    Run({[&](HWND dialog) { ClickOn(dialog, IDOK); }, [&](HWND dialog) { ClickOn(dialog, IDCANCEL); }});
    const std::string report = testing::internal::GetCapturedStderr();
    // Removed straight after the run, or it would make the saves of later cases fail as well.
    platform::SetProfileWriteHook(nullptr);
    EXPECT_NE(report.find(c.says), std::string::npos) << report.substr(0, 400);
    EXPECT_LT(report.size(), 600u) << "the path is shortened";
    setenv("WINDIR", windir.path().c_str(), 1);
    // Undoes whatever the case arranged. The mode is opened up again, and remove_all copes with a
    // file, a folder or nothing at that path.
    chmod(Ini().c_str(), 0644);
    std::filesystem::remove_all(Ini());
  }
  testing::internal::CaptureStderr();
  setenv("WINDIR", longWindir.c_str(), 1);
  Run({[&](HWND dialog) { ClickOn(dialog, IDOK); }, [&](HWND dialog) { ClickOn(dialog, IDCANCEL); }});
  const std::string report = testing::internal::GetCapturedStderr();
  setenv("WINDIR", windir.path().c_str(), 1);
  // The shortened path is checked in three places: the real start of the directory, the dots in
  // the middle, and the tail of the long folder name followed by the file name.
  EXPECT_NE(report.find(windir.path()), std::string::npos) << "the path's start stays";
  EXPECT_NE(report.find("bbbb/control.ini: "), std::string::npos) << "and its end";
  EXPECT_NE(report.find("..."), std::string::npos);
}

// OK saves all four settings or none: a failure at any of the four writes, or at the one
// replacement of the file, leaves control.ini byte for byte as it was, and so does Cancel after it.
TEST_F(ConfigDialogTest, AFailureAtAnyWriteLeavesTheFileAsItWas) {
  // The odd spacing, the CRLF endings and a foreign section make any rewrite visible. The saver's
  // section holds only two of the four keys, so an added key would show as well.
  const std::string before = "; theirs\r\n[Desktop]\r\nPattern=(None)\r\n\r\n[Vortiglade ScreenSaver]\r\n"
                             "ZoomFactor = 3 \r\nShowStatus=1\r\n";
  struct Case {
    const char* what;
    platform::ProfileWriteStep step;
    int failingCall;  // which call of that step fails, counted from 1
  } cases[] = {
      {"the ShowStatus write", platform::ProfileWriteStep::Edit, 1},
      {"the FractalType write", platform::ProfileWriteStep::Edit, 2},
      {"the MaxIterations write", platform::ProfileWriteStep::Edit, 3},
      {"the ZoomFactor write", platform::ProfileWriteStep::Edit, 4},
      {"making the temporary file", platform::ProfileWriteStep::CreateTemp, 1},
      {"writing the temporary file", platform::ProfileWriteStep::WriteTemp, 1},
      {"flushing the temporary file", platform::ProfileWriteStep::SyncTemp, 1},
      {"renaming it over the file", platform::ProfileWriteStep::Rename, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Ini(), before);
    int calls = 0;
    // The short circuit counts only calls of the step under test, and the hook returns false on
    // the chosen one. For the MaxIterations case two Edit calls pass and the third fails.
    platform::SetProfileWriteHook([&c, &calls](platform::ProfileWriteStep step) {
      return step != c.step || ++calls != c.failingCall;
    });
    testing::internal::CaptureStderr();
    bool stayedOpen = false;
    const int result = Run({[&](HWND dialog) {
                              // The edits make the new values differ from the file, so that a
                              // partial save would change it.
                              ClickOn(dialog, IDC_SHOWSTATUS);
                              SetDlgItemText(dialog, IDC_MAXITERATIONS, "250");
                              ClickOn(dialog, IDOK);
                            },
                            [&](HWND dialog) {
                              stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
                              ClickOn(dialog, IDCANCEL);
                            }});
    const std::string report = testing::internal::GetCapturedStderr();
    platform::SetProfileWriteHook(nullptr);
    // An exact match proves two things: the failing call was reached, and no further call of that
    // step followed it. If saving went on after a failed second edit, the count would be 4 instead
    // of 2.
    EXPECT_EQ(calls, c.failingCall) << "the failure was never injected";
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, IDCANCEL);
    // Wherever the failure struck, the user gets the same opening message.
    EXPECT_NE(report.find("could not be saved"), std::string::npos) << report;
    // Compared after Cancel, so neither the failed save nor leaving the dialog has touched the
    // file.
    EXPECT_EQ(ReadFile(Ini()), before);
  }
}

}  // namespace
