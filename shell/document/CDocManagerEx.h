// The application's document manager. It prompts for configuration files itself (one file type,
// starting in the documents folder, proposing the configuration's name when saving) and carries
// what the documents and views need of the application: the UI manager and the main frame.
// User-interface thread only.
#pragma once

#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

class CChildFrame;
class CPelorvaneQuaysetDoc;
class UIManager;

class CDocManagerEx : public wxDocManager {
 public:
  static constexpr const char* kFilter = "Pelorvane config file (*.pvnc)|*.pvnc";

  struct FileDialogRequest {
    bool open = true;
    std::string initialPath;
    long style = 0;
  };
  struct FileDialogAnswer {
    bool confirmed = false;
    std::string path;  // full path, also when cancelled
  };
  // Shows the file dialog; tests answer in the user's place.
  using FileDialogRunner = std::function<FileDialogAnswer(const FileDialogRequest&)>;

  explicit CDocManagerEx(std::string documentsFolder);

  void setUIManager(UIManager* ui) { ui_ = ui; }
  UIManager* getUIManager() const { return ui_; }
  void setMainFrame(wxAuiMDIParentFrame* frame) { frame_ = frame; }
  wxAuiMDIParentFrame* getMainFrame() const { return frame_; }
  const std::string& documentsFolder() const { return documentsFolder_; }
  void setFileDialogRunner(FileDialogRunner runner) { runner_ = std::move(runner); }
  // Shows a device as selected in the device list; the main frame sets it while it lives.
  void setDeviceListSelector(std::function<void(const std::shared_ptr<NMEADeviceInfo>&)> selector) {
    selectInDeviceList_ = std::move(selector);
  }

  // A document page became active: its document's device becomes the selected device.
  void onChildFrameActivated(CChildFrame* frame);

  // The document of the active page; null when it is no configuration document.
  CPelorvaneQuaysetDoc* getActiveConfigDocument();
  // The first open document whose device has that device's key; null when none.
  CPelorvaneQuaysetDoc* findDocumentForDevice(const std::shared_ptr<NMEADeviceInfo>& device);
  // The first open document whose device has that NAME; null for 0 or none.
  CPelorvaneQuaysetDoc* getDocumentAttachToDevice(uint64_t name);
  // Brings the device's document page to the front and selects the device in the list.
  void activateDocumentForDevice(const std::shared_ptr<NMEADeviceInfo>& device);

  // The prompt for opening (open true) or saving a configuration file; `fileName` becomes the
  // chosen full path. True when the user confirmed.
  bool DoPromptFileName(std::string& fileName, bool open);

  // Opens the first argument that is no option nor an option's value (the serial device of
  // --serial-port) as a configuration file; false when that open failed (the document has shown
  // why, also for a file that is missing or a folder), true also when none is named.
  bool openCommandLineFile(const std::vector<std::string>& arguments);

  wxDocTemplate* SelectDocumentPath(wxDocTemplate** templates, int noTemplates, wxString& path,
                                    long flags, bool save = false) override;
  // The program keeps no list of recent files, nor adds to the desktop's.
  void AddFileToHistory(const wxString&) override {}

 private:
  std::string documentsFolder_;
  UIManager* ui_ = nullptr;
  wxAuiMDIParentFrame* frame_ = nullptr;
  FileDialogRunner runner_;
  std::function<void(const std::shared_ptr<NMEADeviceInfo>&)> selectInDeviceList_;
};

}  // namespace Pelorvane::Quayset
