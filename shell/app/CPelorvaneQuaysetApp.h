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

#include "controllers/RouteHandler.h"
#include "shell/menus/DocumentHost.h"

namespace WindowsLib {
class ModalTooltipGuard;
}

namespace Pelorvane {
class GridLogger;
class NMEADeviceInfo;
class RuntimeManager;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class CDocManagerEx;
class CMainFrame;
class EndOnSignal;
class KeyboardFocus;
class CPelorvaneQuaysetDoc;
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
  // Null once the main window is gone.
  CMainFrame* getMainFrame() const { return frame_; }
  // How SIGTERM and SIGINT end the program; from start-up to shut-down.
  EndOnSignal* getEndOnSignal() const { return endOnSignal_.get(); }

  // IDocumentHost
  void newDocument() override;
  void openDocument() override;
  bool hasActiveConfigDocument() override { return getActiveConfigDocument() != nullptr; }
  void saveActiveDocument() override;
  std::optional<std::string> documentTitleForDevice(const NMEADeviceInfo& device) override;
  std::string deviceDisplayName(const NMEADeviceInfo& device) override;
  std::optional<std::string> activeConfigDocumentTitle() override;
  bool checkWarningsBeforeSave(const std::string& title) override;
  std::optional<std::string> documentAttachedTo(uint64_t name) override;
  void markInStep(const std::string& title, const std::string& newName) override;
  void markOutOfStep(const std::string& title, const std::string& newName) override;

  CPelorvaneQuaysetDoc* getActiveConfigDocument();
  CPelorvaneQuaysetDoc* findDocumentForDevice(const std::shared_ptr<NMEADeviceInfo>& device);
  CPelorvaneQuaysetDoc* getDocumentAttachToDevice(uint64_t name);
  void activateDocumentForDevice(const std::shared_ptr<NMEADeviceInfo>& device) override;
  void onChildFrameActivated(wxWindow* window);
  // The caller sets the current command first.
  void openNewConfiguration(const std::string& name) override;
  CDocManagerEx* getDocManager() const { return documents_.get(); }

 protected:
  // The route handler with its controllers, and the UI manager over them. Virtual so a test can
  // make the controllers fail to start.
  virtual void createControllers();
  // Where discovery and the controllers' timers take their time from: the system's clocks. A test
  // gives clocks that it moves itself.
  virtual RouteHandler::Environment controllerEnvironment() { return {}; }

 private:
  CPelorvaneQuaysetDoc* documentTitled(const std::string& title);
  bool startUp();
  void openCommandLineFile();
  void startWebDataView(const std::string& version);
  void reportStartFailure(const std::string& traceLine, const std::string& text);

  std::unique_ptr<UIManager> uiManager_;
  std::shared_ptr<RuntimeManager> runtimeManager_;
  std::shared_ptr<RouteHandler> routeHandler_;
  std::unique_ptr<wxSingleInstanceChecker> instance_;
  std::unique_ptr<WebDataView> webDataView_;  // only while its server has bound its port
  std::shared_ptr<GridLogger> messageLog_;
  std::unique_ptr<CDocManagerEx> documents_;  // also keeps the documents folder
  std::optional<std::string> dataViewUrl_;
  std::unique_ptr<EndOnSignal> endOnSignal_;
  // No tooltip of the windows behind a modal dialog shows over it.
  std::unique_ptr<WindowsLib::ModalTooltipGuard> tooltipGuard_;
  std::unique_ptr<KeyboardFocus> keyboardFocus_;
  CMainFrame* frame_ = nullptr;  // owned by the window system
};

wxDECLARE_APP(CPelorvaneQuaysetApp);

}  // namespace Pelorvane::Quayset
