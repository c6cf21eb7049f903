/*
 * Runs blocking work on a worker thread while the calling thread keeps dispatching window events,
 * then joins the worker and rethrows its exception.
 */
#include "shell/menus/BusyWork.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <atomic>
#include <exception>
#include <thread>

namespace Pelorvane::Quayset {

namespace {
int busyCalls = 0;  // user-interface thread only
}

bool busyWorkRunning() { return busyCalls > 0; }

void runBusy(const std::function<void()>& work) {
  // Without an application, main thread or active loop nothing could be dispatched, so the work
  // runs inline and is not counted as busy.
  if (wxTheApp == nullptr || !wxIsMainThread() || wxEventLoopBase::GetActive() == nullptr) {
    work();
    return;
  }
  struct Counted {
    Counted() { ++busyCalls; }
    ~Counted() { --busyCalls; }
  } counted;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  wxWindowDisabler disabled;
  wxBusyCursor busy;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // Stored before done is set, and read after the join.
      failure = std::current_exception();
    }
    done.store(true);
    wxWakeUpIdle();
  });
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (!done.load()) {
    loop->DispatchTimeout(50);
    wxTheApp->ProcessPendingEvents();
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Pelorvane::Quayset
