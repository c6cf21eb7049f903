// One open device configuration. The content lives in the configuration controller's document
// controls (one per document name, which is this document's title); the document keeps a handle
// to them, the configuration file text, the two subscriptions that bring the controller's
// messages to its views, and the reference snapshot that decides whether it is modified.
// Created by the new command (10000 New Config, 10001 Load from Device) or by opening a .pvnc
// file (10003). User-interface thread only: the controller answers synchronously on it.
#pragma once

#include <wx/docview.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/Signal.h"
#include "shell/document/DocumentSnapshot.h"

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

class CDocManagerEx;
class ConfigController;
class DocumentControls;
class UIManager;

class CPelorvaneQuaysetDoc : public wxDocument {
 public:
  CPelorvaneQuaysetDoc();
  ~CPelorvaneQuaysetDoc() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& path) override;
  bool OnSaveDocument(const wxString& path) override;
  bool OnSaveModified() override;
  // The close prompt's Yes and the framework's save: the warnings check, then the save to the
  // document's file, or through the prompt when it has none.
  bool Save() override;
  bool SaveAs() override;
  void Modify(bool modified) override;

  // Saves to `path`, or through the prompt when it is empty; never changes the path or title.
  bool DoSave(const std::string& path);
  bool DoFileSave();
  // The save commands: the warnings check, then always the prompt.
  bool onFileSaveCommand();

  void subscribeToConfigSignals(const std::string& docName);
  void onUpdateData(const std::string& text);
  void onConfigError(const std::string& text);
  // wxID_OK or wxID_CANCEL. On OK the name becomes the UI manager's new configuration name.
  int runConfigWizard(const std::shared_ptr<NMEADeviceInfo>& device, const std::string& caption,
                      bool online, bool edit, bool hideCurrent, int& baseModelId,
                      int& translateType);
  bool checkWarningsBeforeSave();
  void markInStep(const std::string& docName);
  // After a send that did not complete; the edits stay as they are. The device may hold half a
  // database, so the document may be the only whole copy: it stays out of step until a send
  // completes, and counts as changed until it is saved.
  void markOutOfStep(const std::string& docName);
  // The device is on the network again: the document is in step with it as at a load, when it
  // holds what was loaded or last sent and no send failed since; what changed while the device
  // was away, as any change, leaves it out of step.
  void deviceBack();
  void snapshotControls();
  // The view could not give the document the opened file's configuration after all: said in an
  // error box and as a failed line of the message log, naming the file.
  void reportLoadFailure(const std::string& why);
  std::string getFileExtension() const { return "pvnc"; }

  const std::shared_ptr<DocumentControls>& getDocumentControls() const { return controls_; }
  const std::string& getConfigJson() const { return configJson_; }
  void setHasWarnings(bool hasWarnings) { hasWarnings_ = hasWarnings; }
  bool hasWarnings() const { return hasWarnings_; }
  std::string title() const { return GetTitle().utf8_string(); }
  const DocumentSnapshot& snapshot() const { return snapshot_; }

  CDocManagerEx* manager() const;
  UIManager* uiManager() const;
  std::shared_ptr<ConfigController> configController() const;

 private:
  void adoptControls(std::shared_ptr<DocumentControls> controls);
  // An open that did not happen, or not whole: the error box and a failed line of the message
  // log, both with the text.
  void tellOpenFailure(const std::string& text);
  void compareWithSnapshot();
  void showViews();

  std::string configJson_;
  bool hasWarnings_ = false;
  std::shared_ptr<DocumentControls> controls_;
  bool snapshotTaken_ = false;
  DocumentSnapshot snapshot_;
  bool selectedDataArrived_ = false;
  bool sendFailed_ = false;      // since the last send that completed
  bool unsavedFailure_ = false;  // a failed send, not saved since
  Subscription dataSubscription_;
  Subscription errorSubscription_;

  wxDECLARE_DYNAMIC_CLASS(CPelorvaneQuaysetDoc);
};

}  // namespace Pelorvane::Quayset
