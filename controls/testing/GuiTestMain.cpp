// The main of every window test program: GoogleTest first (listing the tests needs no display),
// then wxWidgets on the display the runner gave, with an event loop active while the tests run.
// wxWidgets' own diagnostics go to stderr. A failed wxWidgets check, and any critical or warning
// that GLib, GTK or another library logs through GLib, fails the running test with its text, so
// no message box can block a run and no toolkit complaint passes unseen. Each test begins with the
// pointer parked where no test window opens.
#include <glib.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// After the toolkit's headers: X11's define names such as None and Status.
#include <X11/Xlib.h>

#if defined(__SANITIZE_ADDRESS__)
// The toolkit is built without the sanitizer, so its reads of memory that was freed under it (a
// window's node in a list it walks) go unseen, and mostly read what was there. Freed memory filled
// with a pattern makes such a read fall at once.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "max_free_fill_size=256";
}
#endif

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "wxWidgets check failed in " << func.utf8_str().data() << ": " << cond.utf8_str().data()
      << " " << msg.utf8_str().data();
}

std::string fieldText(const GLogField& field) {
  if (field.value == nullptr) return {};
  const auto* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string(text)
                          : std::string(text, static_cast<size_t>(field.length));
}

const char* levelName(GLogLevelFlags level) {
  if (level & G_LOG_LEVEL_ERROR) return "error";
  if (level & G_LOG_LEVEL_CRITICAL) return "critical";
  return "warning";
}

// Every GLib-logged message passes here, from any thread. Criticals and warnings fail the test
// that runs (or the program, outside a test); everything is then written as GLib would.
GLogWriterOutput failOnToolkitWarning(GLogLevelFlags level, const GLogField* fields, gsize count,
                                      gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    std::string domain;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
      if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = fieldText(fields[i]);
      if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = fieldText(fields[i]);
    }
    ADD_FAILURE() << (domain.empty() ? "(no domain)" : domain) << " " << levelName(level) << ": "
                  << message;
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

// A test that clicked leaves the pointer where it clicked, over the place the next test's window
// may open: that window would be hovered from the start, by no doing of its own. The pointer goes
// to the screen's bottom-right corner, which only a window filling the screen covers, before each
// test; the server has it there before the test begins.
class ParkPointer : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const int screen = DefaultScreen(display);
    XWarpPointer(display, 0, RootWindow(display, screen), 0, 0, 0, 0,
                 DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1);
    XSync(display, False);
    XCloseDisplay(display);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  // The toolkit's own settings (the file dialog's, for one) stay in memory: a test writes nothing
  // to the user's desktop settings, and a machine without a session bus has nothing to warn of.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // No accessibility bridge either: it asks a session bus for its own, which a bus launched for the
  // test's display may answer too late on a loaded machine, and the toolkit warns of that.
  setenv("NO_AT_BRIDGE", "1", 1);
  // Before the toolkit starts, so a complaint of its start-up counts too.
  g_log_set_writer_func(&failOnToolkitWarning, nullptr, nullptr);
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wxWidgets could not start: is there a display?\n");
    return 1;
  }
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxSetAssertHandler(&failOnAssert);
  wxInitAllImageHandlers();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ParkPointer);

  int result;
  {
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    result = RUN_ALL_TESTS();
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
