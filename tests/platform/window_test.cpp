// The window-system core: classes, windows, the queue, the cursor counter, the framework.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/inspect.h"
#include "platform/owl.h"
#include "platform/winapi.h"
#include "tests/support/support.h"

namespace {

using testing_support::PlatformTest;

// Exercises a window layer from both ends: the C-style calls for classes, windows, queue, focus
// and cursor, and the C++ framework built on them. The class that the raw tests register logs each
// message number it handles to one shared vector before default processing, which separates
// messages that were handled from those merely queued. That vector lasts as long as the process,
// so tests clear it right before the step they measure. Input goes in through the fixture's screen
// and comes back out through PeekMessage. Framework tests keep their records in their own objects
// instead.
std::vector<UINT>& Seen() {
  static std::vector<UINT> seen;
  return seen;
}

// Logs first and forwards second, so a message is on record even if its default handling destroys
// the window. The forwarding matters too: the close tests depend on the default procedure turning
// WM_CLOSE into destruction.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Seen().push_back(msg);
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Gives 0 when the name is already taken, which the class test checks. The null brush leaves the
// background unpainted.
ATOM RegisterTestClass(const char* name) {
  WNDCLASS wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = name;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  return RegisterClass(&wc);
}

// The fixed origin (10, 20) is behind many literal numbers below: at the default size the window
// covers x from 10 to 110 and y from 20 to 70. The style has no WS_VISIBLE, so a test that needs
// the window on screen must call ShowWindow.
HWND MakePopup(const char* cls, const char* title, int w = 100, int h = 50) {
  return CreateWindow(cls, title, WS_POPUP, 10, 20, w, h, nullptr, nullptr, GetModuleInstance(), nullptr);
}

class WindowTest : public PlatformTest {};

TEST_F(WindowTest, ClassesAreRegisteredOnceByNameWithoutRegardToCase) {
  EXPECT_NE(RegisterTestClass("Probe"), 0);
  EXPECT_EQ(RegisterTestClass("Probe"), 0);
  // A name that differs only in case is still a duplicate and is refused with 0.
  EXPECT_EQ(RegisterTestClass("PROBE"), 0);
  WNDCLASS wc;
  // The lookup ignores case as well, but it hands back the name in the spelling used at
  // registration.
  ASSERT_TRUE(GetClassInfo(nullptr, "probe", &wc));
  EXPECT_STREQ(wc.lpszClassName, "Probe");
  EXPECT_EQ(CreateWindow("Missing", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, FindWindowMatchesClassByNameOrAtomAndCaption) {
  RegisterTestClass("Probe");
  HWND a = MakePopup("Probe", "First");
  HWND b = MakePopup("Probe", "Desktop");
  // The dialog shares the caption "Desktop" with b, so only the class argument can tell the two
  // apart.
  HWND dlg = CreateWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), "Desktop", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                          nullptr, nullptr);
  ASSERT_NE(dlg, nullptr);
  // A null class or caption matches anything. Class names compare without regard to case while
  // captions are exact, so "PROBE" finds b but the caption "desktop" finds nothing. The text
  // "#32770" reaches the same dialog as the atom.
  struct Case {
    const char* cls;
    const char* caption;
    HWND expected;
  } cases[] = {
      {"Probe", "First", a},
      {"PROBE", "Desktop", b},
      {MAKEINTATOM(DIALOG_CLASS_ATOM), "Desktop", dlg},
      {"#32770", "Desktop", dlg},
      {MAKEINTATOM(DIALOG_CLASS_ATOM), "First", nullptr},
      {"Probe", "desktop", nullptr},
      {nullptr, "First", a},
      {"Nothing", nullptr, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindWindow(c.cls, c.caption), c.expected) << (c.caption ? c.caption : "");
  DestroyWindow(dlg);
  // Window b still carries this caption, so a null result shows that the class filter holds once
  // the dialog is gone.
  EXPECT_EQ(FindWindow(MAKEINTATOM(DIALOG_CLASS_ATOM), "Desktop"), nullptr);
}

TEST_F(WindowTest, WindowGeometryAndDesktop) {
  Screen(800, 600);
  RegisterTestClass("Probe");
  HWND w = MakePopup("Probe", "");
  RECT r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.left, 10);
  // The rectangle's far edges are origin plus size: 20 + 50 = 70 here, and -5 + 200 = 195 after
  // the move. Negative origins are allowed.
  EXPECT_EQ(r.bottom, 70);
  ASSERT_TRUE(MoveWindow(w, -5, 3, 200, 100, TRUE));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, -5);
  EXPECT_EQ(r.right, 195);
  // The window's drawing surface has to follow the new size, not just its rectangle.
  EXPECT_EQ(platform::WindowSurface(w)->width, 200);
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &r));
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
}

TEST_F(WindowTest, QuitComesAfterPostedMessagesWithItsCode) {
  RegisterTestClass("Probe");
  HWND w = MakePopup("Probe", "");
  // The quit is posted first yet must be read last: it is held back until the posted messages have
  // been taken out, and its code travels in wParam.
  PostQuitMessage(7);
  PostMessage(w, WM_USER, 1, 2);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  // Reading WM_QUIT with PM_REMOVE uses it up, so the queue does not report it a second time.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PostsToADestroyedWindowAreDropped) {
  RegisterTestClass("Probe");
  HWND w = MakePopup("Probe", "");
  ASSERT_TRUE(PostMessage(w, WM_USER, 0, 0));
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessage(w, WM_USER + 1, 0, 0));
  // Destroying the window logs messages of its own, so the log is cleared after that and before
  // the pump. Whatever appears from here on could only come from dispatching to the dead handle.
  Seen().clear();
  MSG m;
  int pumped = 0;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessage(&m);
    ++pumped;
  }
  EXPECT_EQ(pumped, 1);  // the one posted before the window went
  EXPECT_TRUE(Seen().empty());
}

TEST_F(WindowTest, DefaultProcedureClosesOnCloseAndSystemClose) {
  RegisterTestClass("Probe");
  HWND a = MakePopup("Probe", "");
  HWND b = MakePopup("Probe", "");
  Seen().clear();
  SendMessage(a, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(a));
  // The low four bits of a system command's wParam are reserved for the system, so the handler has
  // to mask them off before comparing. SC_CLOSE with 2 added must still close the window.
  SendMessage(b, WM_SYSCOMMAND, SC_CLOSE | 2, 0);
  EXPECT_FALSE(IsWindow(b));
  // Both routes end in a real destruction, one WM_DESTROY for each window.
  EXPECT_EQ(std::count(Seen().begin(), Seen().end(), WM_DESTROY), 2);
}

TEST_F(WindowTest, CursorCounterHidesBelowZero) {
  // The counter starts at 0 and the cursor shows while it is not negative. Two hides take it to
  // -2, so the first show only reaches -1 and the cursor stays hidden; the second brings it back
  // to 0.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_FALSE(screen->CursorVisible());
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_FALSE(screen->CursorVisible());
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_TRUE(screen->CursorVisible());
  POINT p;
  screen->PlaceCursor(33, 44);
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 33);
  EXPECT_EQ(p.y, 44);
}

TEST_F(WindowTest, InputReachesTheWindowUnderThePointerInClientCoordinates) {
  RegisterTestClass("Probe");
  HWND w = MakePopup("Probe", "");
  ShowWindow(w, SW_SHOW);
  MSG m;
  // Showing the window queues messages of its own. They are drained here so that the next read
  // returns the mouse move.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  screen->MoveMouse(15, 30);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  // Client coordinates are the screen position minus the window's origin: 15 - 10 = 5 and 30 - 20
  // = 10.
  EXPECT_EQ(LOWORD(m.lParam), 5);
  EXPECT_EQ(HIWORD(m.lParam), 10);
  screen->MoveMouse(500, 400);  // over no window
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // One press yields three messages, with WM_CHAR between down and up, although this loop never
  // calls TranslateMessage.
  screen->PressKey('A', 'a');
  std::vector<UINT> got;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  screen->Deactivate();
  got.clear();
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP}));
}

TEST_F(WindowTest, KeysGoToTheFocusWhenTheyAreRead) {
  RegisterTestClass("Probe");
  HWND a = MakePopup("Probe", "a");
  HWND b = MakePopup("Probe", "b");
  ShowWindow(a, SW_SHOW);
  SetFocus(a);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  screen->PressKey('X', 'x');  // typed while a has the focus ...
  SetFocus(b);                 // ... read after the focus moved on
  std::vector<HWND> targets;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) targets.push_back(m.hwnd);
  // Down, character and up all go to b: the target is chosen when a message is read, not when the
  // key is queued.
  EXPECT_EQ(targets, (std::vector<HWND>{b, b, b}));
  screen->PressKey('Y', 'y');
  // Y was queued while b had the focus, but with the focus cleared before the read it falls back
  // to the active window.
  SetFocus(nullptr);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a) << "without a focus, the active window";
  screen->Deactivate();
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Deactivation has removed the last possible target, so the press is dropped rather than kept
  // for a later focus.
  screen->PressKey('Z', 'z');
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "with no focus and no active window keys are lost";
}

// What a driver reports while it is being polled (a click that activates, the host's focus, the
// host's placement) is acted on after the poll: no handler runs inside the driver.
TEST_F(WindowTest, HostEventsReportedDuringAPollAreActedOnAfterIt) {
  RegisterTestClass("Probe");
  HWND a = MakePopup("Probe", "a");
  HWND b = MakePopup("Probe", "b");
  ShowWindow(a, SW_SHOW);
  // Moved clear of a, so that the click at (15, 25) can only land on a: b now starts at x = 200.
  MoveWindow(b, 200, 20, 100, 50, FALSE);
  ShowWindow(b, SW_SHOW);  // b is active
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // The cases run in order and build on each other. The click makes a active, which gives the
  // focus report for b something to change, and the placement then resizes b while it stays
  // active.
  struct Case {
    const char* name;
    std::function<void()> report;
    UINT handled;  // a message the report leads to, sent to a window
    HWND active;   // the active window afterwards
  };
  const Case cases[] = {
      {"a click on the inactive window", [&] { screen->ClickAt(15, 25); }, WM_ACTIVATE, a},
      {"the host's focus", [&] { platform::ReportFocus(b); }, WM_ACTIVATE, b},
      {"the host's placement", [&] { platform::ReportPlacement(b, RECT{30, 40, 150, 100}); }, WM_SIZE, b},
  };
  for (const Case& c : cases) {
    std::vector<UINT> duringPoll;
    // Runs from within the driver's poll. It empties the log, makes the report and copies the log
    // at once, so a handler that ran inside the poll would show up in the copy. Resetting the hook
    // limits it to one report for each case.
    screen->onPoll = [&] {
      Seen().clear();
      c.report();
      duringPoll = Seen();
      screen->onPoll = nullptr;
    };
    Seen().clear();
    // The reported event must be acted on before this call returns. PM_NOREMOVE leaves queued
    // messages for the drain at the end of the case.
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(duringPoll.empty()) << c.name << ": " << duringPoll.size() << " messages handled inside the poll";
    EXPECT_NE(std::find(Seen().begin(), Seen().end(), c.handled), Seen().end()) << c.name << ": acted on after it";
    EXPECT_EQ(GetActiveWindow(), c.active) << c.name;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 100);
}

// The key state belongs to the queue, not to the dialog loop: a program's own loop sees Shift
// held, and so does an edit field that is no dialog's.
TEST_F(WindowTest, KeyStateFollowsTheKeysReadFromTheQueueInAnyLoop) {
  RegisterTestClass("Probe");
  HWND w = MakePopup("Probe", "w");
  ShowWindow(w, SW_SHOW);
  HWND edit = CreateWindow("EDIT", "abc", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 100, 20, w, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(edit, nullptr) << "the standard controls are there outside dialogs";
  SetFocus(edit);
  MSG m;
  auto pump = [&] {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  };
  pump();
  // End puts the caret behind "abc", at position 3, where the selection steps below start.
  screen->PressKey(VK_END);
  // Shift is pressed here and released only after the two Left presses, so the queue holds them in
  // that order. The key state changes as the messages are read, not as they are injected.
  platform::InjectKey(VK_SHIFT, true);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0) << "a key not read yet is not down";
  pump();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  screen->PressKey(VK_LEFT);
  screen->PressKey(VK_LEFT);
  platform::InjectKey(VK_SHIFT, false);
  pump();
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  // EM_GETSEL packs the start into the low word and the end into the high word. Two steps left
  // from 3 give a selection from 1 to 3.
  EXPECT_EQ(static_cast<uintptr_t>(SendMessage(edit, EM_GETSEL, 0, 0)), static_cast<uintptr_t>(MAKELPARAM(1, 3)))
      << "Shift+Left twice from the end selects the last two characters";
  screen->PressKey(VK_LEFT);
  pump();
  EXPECT_EQ(static_cast<uintptr_t>(SendMessage(edit, EM_GETSEL, 0, 0)), static_cast<uintptr_t>(MAKELPARAM(0, 0)))
      << "without Shift the caret moves and the selection goes";
}

// ---- Framework ------------------------------------------------------------------------------

struct Base : TFrameWindow {
  // A popup style keeps the frame free of an owner or parent.
  Base() : TFrameWindow(nullptr, "base") { Attr.Style = WS_POPUP; }
  const TResponseTable* GetResponseTable() const override;
  void EvUser() { log += "base-user "; }
  void EvUser1() { log += "base-user1 "; }
  std::string log;
};
constexpr TResponseTableEntry kBaseEntries[] = {
    OnMessage<&Base::EvUser>(WM_USER),
    OnMessage<&Base::EvUser1>(WM_USER + 1),
};
// Built on the first call and shared by later ones. It links to the parent's table, which is how a
// message without an entry here gets to the frame's handlers.
const TResponseTable* Base::GetResponseTable() const {
  static const TResponseTable t = MakeResponseTable(TFrameWindow::GetResponseTable(), kBaseEntries);
  return &t;
}

// EvUser is not virtual and merely hides the one in Base. Which of them runs is decided by the
// table that GetResponseTable returns, so a handler without a table entry would not be called.
struct Derived : Base {
  const TResponseTable* GetResponseTable() const override;
  void EvUser() { log += "derived-user "; }
  void CmSeven() { log += "cmd7 "; }
};
constexpr TResponseTableEntry kDerivedEntries[] = {
    OnMessage<&Derived::EvUser>(WM_USER),
    OnCommand<&Derived::CmSeven>(7),
};
const TResponseTable* Derived::GetResponseTable() const {
  static const TResponseTable t = MakeResponseTable(Base::GetResponseTable(), kDerivedEntries);
  return &t;
}

TEST_F(WindowTest, ResponseTablesChainToTheBaseTable) {
  Derived d;
  ASSERT_TRUE(d.Create());
  // WM_USER is found in the derived table and the search ends there. WM_USER + 1 is missing from
  // it and is found in the base table. Command 8 has no entry and leaves no trace in the log.
  SendMessage(d, WM_USER, 0, 0);
  SendMessage(d, WM_USER + 1, 0, 0);
  SendMessage(d, WM_COMMAND, 8, 0);
  SendMessage(d, WM_COMMAND, 7, 0);
  EXPECT_EQ(d.log, "derived-user base-user1 cmd7 ");
  // WM_CLOSE is in the framework's own table: default close processing destroys the window.
  HWND h = d.GetHandle();
  // The handle was copied beforehand, so it can still be asked about once the window is gone.
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, DeletingAnAliasLeavesTheWindow) {
  RegisterTestClass("Probe");
  HWND w = MakePopup("Probe", "Desktop");
  // Wrapping an existing handle makes an alias: it reads the title from the window, but deleting
  // it must not destroy a window it did not create.
  auto* alias = new TWindow(w, nullptr);
  EXPECT_TRUE(alias->IsAlias());
  EXPECT_EQ(alias->GetHandle(), w);
  EXPECT_EQ(alias->GetTitle(), "Desktop");
  delete alias;
  EXPECT_TRUE(IsWindow(w));
}

// An application whose idle hook follows a script and records what the loop did.
struct ScriptedApp : TApplication {
  explicit ScriptedApp(std::vector<bool> answers) : TApplication("probe"), answers_(std::move(answers)) {}
  void InitMainWindow() override { SetMainWindow(new Base); }
  // Records the count and gives the next scripted answer. Past the end of the script it answers
  // false, so the loop goes on to wait instead of spinning.
  bool IdleAction(long count) override {
    counts.push_back(count);
    bool answer = next_ < answers_.size() ? answers_[next_] : false;
    ++next_;
    return answer;
  }
  std::vector<long> counts;
  std::vector<bool> answers_;
  size_t next_ = 0;
};

TEST_F(WindowTest, MessageLoopIdleContract) {
  // Idle answers 1, 1, 0, 0. The first pass comes before the window's first paint is handled,
  // which starts the count again at 0; the second pass finds nothing and counts on; the third
  // answers 0 and waits. The scripted wait posts a message (the count starts again at 0), and
  // the next wait ends the loop with a quit code.
  ScriptedApp app({true, true, false, false, false});
  int waits = 0;
  // Script steps run when the loop blocks for input. Three recorded counts at this point prove
  // that the loop went idle three times before its first wait.
  screen->script.push_back([&] {
    ++waits;
    EXPECT_EQ(app.counts.size(), 3u);
    // Base has no handler for this number; the message serves only to wake the loop and restart
    // the idle count.
    PostMessage(app.GetMainWindow()->GetHandle(), WM_USER + 5, 0, 0);
  });
  screen->script.push_back([&] {
    ++waits;
    PostQuitMessage(42);
  });
  EXPECT_EQ(app.Run(), 42);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(app.counts, (std::vector<long>{0, 0, 1, 0}));
}

TEST_F(WindowTest, DestroyingTheMainWindowEndsTheLoopWithTheStatus) {
  // With no answers scripted, the first idle call already returns false and the loop goes to its
  // wait, where the close is posted.
  ScriptedApp app({});
  app.Status = 3;
  screen->script.push_back([&] { PostMessage(app.GetMainWindow()->GetHandle(), WM_CLOSE, 0, 0); });
  EXPECT_EQ(app.Run(), 3);
  // The framework object outlives its window: the pointer is still there, while its handle no
  // longer names a window.
  EXPECT_NE(app.GetMainWindow(), nullptr);
  EXPECT_FALSE(IsWindow(app.GetMainWindow()->GetHandle()));
}

TEST_F(WindowTest, NoMainWindowIsAFailureOfTheRun) {
  // Leaves InitMainWindow alone, so no main window gets set and Run reports the failure as 1.
  struct Empty : TApplication {
    Empty() : TApplication("empty") {}
  } app;
  EXPECT_EQ(app.Run(), 1);
}

}  // namespace
