#include "controls/PeloProgressCtrl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "controls/ProgressPercent.h"

namespace WindowsLib {

namespace {
wxDEFINE_EVENT(EVT_PELO_PROGRESS, wxThreadEvent);
}

// The part a worker reaches: the bar's event handler while the bar lives, under a lock that the
// bar's destructor takes before it lets go, and the two step counters.
class PeloProgressCtrl::Link : public Pelorvane::IPeloProgressCtrl {
 public:
  explicit Link(wxEvtHandler* target) : target_(target) {}

  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

  void setPercent(double percent) override {
    std::lock_guard lock(mutex_);
    if (!target_) return;
    auto* event = new wxThreadEvent(EVT_PELO_PROGRESS);
    event->SetPayload(percent);
    target_->QueueEvent(event);
  }

  void setProgress(uint64_t done, uint64_t total) override {
    done_.store(done);
    total_.store(total);
    setPercent(progressPercent(done, total));
  }

  void advance() override {
    const uint64_t done = done_.fetch_add(1) + 1;
    setPercent(progressPercent(done, total_.load()));
  }

 private:
  std::mutex mutex_;
  wxEvtHandler* target_;
  std::atomic<uint64_t> done_{0};
  std::atomic<uint64_t> total_{0};
};

PeloProgressCtrl::PeloProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxGauge(parent, id, 100, pos, size, style), link_(std::make_shared<Link>(this)) {
  Bind(EVT_PELO_PROGRESS, &PeloProgressCtrl::onPercent, this);
}

PeloProgressCtrl::~PeloProgressCtrl() { link_->detach(); }

void PeloProgressCtrl::setPercent(double percent) { link_->setPercent(percent); }

void PeloProgressCtrl::setProgress(uint64_t done, uint64_t total) {
  link_->setProgress(done, total);
}

void PeloProgressCtrl::advance() { link_->advance(); }

std::shared_ptr<Pelorvane::IPeloProgressCtrl> PeloProgressCtrl::handle() const { return link_; }

void PeloProgressCtrl::onPercent(wxThreadEvent& event) {
  double percent = event.GetPayload<double>();
  if (std::isnan(percent)) percent = 0;
  // The fraction is dropped; a value past the range shows the range's end.
  percent = std::clamp(percent, 0.0, static_cast<double>(GetRange()));
  SetValue(static_cast<int>(percent));
  Update();
}

}  // namespace WindowsLib
