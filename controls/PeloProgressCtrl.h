// A progress bar that worker threads drive: they only queue a percentage, carried in the event
// itself, and the bar moves when its own window's thread handles the event. Events still queued
// when the bar is destroyed are freed with it.
//
// Workers that may outlive the window hold handle() rather than the bar: its calls reach the bar
// while it exists and are dropped afterwards. The step counters are atomic; one bar is driven by
// one worker at a time. Create and destroy on the user-interface thread.
#pragma once

#include <wx/gauge.h>

#include <memory>

#include "datamodel/IPeloProgressCtrl.h"

namespace WindowsLib {

class PeloProgressCtrl : public wxGauge, public Pelorvane::IPeloProgressCtrl {
 public:
  PeloProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxGA_HORIZONTAL);
  ~PeloProgressCtrl() override;

  // Any thread.
  void setPercent(double percent) override;
  void setProgress(uint64_t done, uint64_t total) override;
  void advance() override;

  std::shared_ptr<Pelorvane::IPeloProgressCtrl> handle() const;

 private:
  class Link;

  void onPercent(wxThreadEvent& event);

  std::shared_ptr<Link> link_;
};

}  // namespace WindowsLib
