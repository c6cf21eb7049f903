// The application object: one running instance per user, the start-up that creates the
// long-lived services, the controllers, the UI manager and the main frame in a fixed order, and
// the shut-down that takes them down again while the window system and the trace log still
// exist.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/snglinst.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/menus/DocumentHost.h"

namespace Pelorvane {
class GridLogger;
class NMEADeviceInfo;
class RuntimeManager;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class CMainFrame;
class RouteHandler;
class UIManager;
class WebDataView;

class CPelorvaneQuaysetApp : public wxApp, public IDocumentHost {
 public:
  static constexpr const char* kInstanceName = "PelorvaneQuayset";

  CPelorvaneQuaysetApp();
  ~CPelorvaneQuaysetApp() override;

  bool OnInit() override;
  int OnExit() override;
  bool OnExceptionInMainLoop() override;

  std::optional<std::string> getDataViewUrl() const { return dataViewUrl_; }
  std::shared_ptr<GridLogger> getLogger() const { return messageLog_; }
  void selectDevice(const std::shared_ptr<NMEADeviceInfo>& device) override;
  UIManager* getUIManager() const { return uiManager_.get(); }
  CMainFrame* getMainFrame() const { return frame_; }

  // IDocumentHost; the configuration documents fill these in.
  void newDocument() override;
  void openDocument() override;
  bool hasActiveConfigDocument() override { return false; }
  void saveActiveDocument() override {}
  std::optional<std::string> documentTitleForDevice(const NMEADeviceInfo&) override {
    return std::nullopt;
  }
  std::string deviceDisplayName(const NMEADeviceInfo& device) override;

 private:
  bool startUp();
  void startWebDataView(const std::string& version);
  void reportStartFailure(const std::string& traceLine, const std::string& text);

  std::string documentsFolder_;
  std::unique_ptr<UIManager> uiManager_;
  std::shared_ptr<RuntimeManager> runtimeManager_;
  std::shared_ptr<RouteHandler> routeHandler_;
  std::unique_ptr<wxSingleInstanceChecker> instance_;
  std::unique_ptr<WebDataView> webDataView_;  // only while its server has bound its port
  std::shared_ptr<GridLogger> messageLog_;
  std::unique_ptr<wxDocManager> documents_;
  std::optional<std::string> dataViewUrl_;
  CMainFrame* frame_ = nullptr;  // owned by the window system
};

wxDECLARE_APP(CPelorvaneQuaysetApp);

}  // namespace Pelorvane::Quayset
