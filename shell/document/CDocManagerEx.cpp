/*
 * Prompts for configuration files, finds open documents by their device and keeps the selected
 * device in step with the active page. The framework's open command reaches the prompt through
 * SelectDocumentPath, while a document that saves calls DoPromptFileName directly; both share the
 * folder where the user last confirmed a file. The lookups by device key and by NAME run through
 * one search over the open documents. The UI manager, the main frame and the list selector are set
 * from outside and can be absent, so the methods test for them before use.
 */
#include "shell/document/CDocManagerEx.h"

#include <wx/filedlg.h>

#include <filesystem>

#include "controllers/DocumentControls.h"
#include "controls/PeloDialogMFC.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/document/ConfigFileText.h"
#include "shell/frame/CChildFrame.h"

namespace Pelorvane::Quayset {

namespace {

CDocManagerEx::FileDialogAnswer runFileDialog(const CDocManagerEx::FileDialogRequest& request) {
  // The dialog takes the folder and the proposed name apart (a folder alone proposes no name).
  const std::filesystem::path initial(request.initialPath);
  // The trailing slash decides the split: "/data/" gives the folder "/data" and no name, whereas
  // "/data" would propose "data" inside "/".
  wxFileDialog dialog(WindowsLib::dialogOwner(nullptr), request.open ? "Open" : "Save As",
                      wxString::FromUTF8(initial.parent_path().string()),
                      wxString::FromUTF8(initial.filename().string()), CDocManagerEx::kFilter,
                      request.style);
  const bool confirmed = dialog.ShowModal() == wxID_OK;
  return {confirmed, dialog.GetPath().utf8_string()};
}

}  // namespace

// File names are appended to this folder as plain text, so it has to end in a slash.
CDocManagerEx::CDocManagerEx(std::string documentsFolder)
    : documentsFolder_(std::move(documentsFolder)) {}

// The name goes in as a proposal and comes out as the answer. An open ignores what was passed and
// starts in the remembered folder; a save keeps a given path and builds one from the
// configuration's name only when it is empty.
bool CDocManagerEx::DoPromptFileName(std::string& fileName, bool open) {
  if (open) {
    fileName = documentsFolder_;
  } else if (fileName.empty()) {
    auto* document = dynamic_cast<CPelorvaneQuaysetDoc*>(GetCurrentDocument());
    if (document != nullptr && document->getDocumentControls()) {
      // A name read from a device may hold characters that would make the path another one.
      fileName = documentsFolder_ + fileNameOf(document->getDocumentControls()->getConfigName()) +
                 "." + document->getFileExtension();
    }
  }
  FileDialogRequest request;
  request.open = open;
  request.initialPath = fileName;
  // An open needs an existing file; a save may name a new one and asks before overwriting.
  request.style = open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  const FileDialogAnswer answer = runner_ ? runner_(request) : runFileDialog(request);
  // The name is overwritten even when the user cancels, so callers must go by the return value.
  fileName = answer.path;
  if (!answer.confirmed) return false;
  const size_t slash = fileName.find_last_of('/');
  // The slash is kept for the next concatenation: "/data/boat.pvnc" has its last slash at 5 and
  // leaves "/data/".
  if (slash != std::string::npos) documentsFolder_ = fileName.substr(0, slash + 1);
  return true;
}

void CDocManagerEx::onChildFrameActivated(CChildFrame* frame) {
  auto* document =
      frame != nullptr ? dynamic_cast<CPelorvaneQuaysetDoc*>(frame->GetDocument()) : nullptr;
  if (document == nullptr || !document->getDocumentControls() || ui_ == nullptr) return;
  if (auto* view = dynamic_cast<CPelorvaneQuaysetView*>(document->GetFirstView())) {
    view->followDevice();
  }
  auto device = document->getDocumentControls()->getDevice();
  if (!device) return;
  // The device is selected only while the registry still lists its NAME; a document whose device
  // has left the network clears the selection instead.
  const uint64_t name = document->getDocumentControls()->getDeviceNameKey();
  if (ui_->getDeviceRegistry().contains(name)) {
    ui_->getDeviceRegistry().setSelectedDevice(device);
  } else {
    ui_->clearDeviceSelection();
  }
  if (selectInDeviceList_) {
    // The selection is read back from the registry, so the list shows the registry's own device
    // and is not called when there is none.
    if (auto selected = ui_->getDeviceRegistry().getSelectedDevice()) selectInDeviceList_(selected);
  }
  ui_->refreshSelectedDeviceMenus();
}

CPelorvaneQuaysetDoc* CDocManagerEx::getActiveConfigDocument() {
  if (frame_ != nullptr) {
    if (auto* page = dynamic_cast<CChildFrame*>(frame_->GetActiveChild())) {
      // An active child frame settles the answer: if its document is of another type the result is
      // null, without falling back to the current document.
      return dynamic_cast<CPelorvaneQuaysetDoc*>(page->GetDocument());
    }
  }
  return dynamic_cast<CPelorvaneQuaysetDoc*>(GetCurrentDocument());
}

namespace {

// Returns the first match in the manager's order. Documents without controls or without a device
// are passed over, so the predicate always gets a real device.
template <class Matches>
CPelorvaneQuaysetDoc* findDocument(wxDocManager& manager, Matches matches) {
  for (wxDocument* each : manager.GetDocumentsVector()) {
    auto* document = dynamic_cast<CPelorvaneQuaysetDoc*>(each);
    if (document == nullptr || !document->getDocumentControls()) continue;
    auto device = document->getDocumentControls()->getDevice();
    if (device && matches(*device)) return document;
  }
  return nullptr;
}

}  // namespace

CPelorvaneQuaysetDoc* CDocManagerEx::findDocumentForDevice(
    const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device || frame_ == nullptr) return nullptr;
  // Comparing keys rather than pointers lets a different object for the same device find the
  // document too.
  const std::string key = device->getDeviceKey();
  return findDocument(*this,
                      [&](const NMEADeviceInfo& each) { return each.getDeviceKey() == key; });
}

CPelorvaneQuaysetDoc* CDocManagerEx::getDocumentAttachToDevice(uint64_t name) {
  // 0 is refused before the search, or it would match a document whose device reports a NAME of 0.
  if (name == 0 || frame_ == nullptr) return nullptr;
  return findDocument(
      *this, [&](const NMEADeviceInfo& each) { return each.getNmeaName().getName() == name; });
}

void CDocManagerEx::activateDocumentForDevice(const std::shared_ptr<NMEADeviceInfo>& device) {
  CPelorvaneQuaysetDoc* document = findDocumentForDevice(device);
  if (document == nullptr) return;
  auto* page = dynamic_cast<CChildFrame*>(
      document->GetFirstView() ? document->GetFirstView()->GetFrame() : nullptr);
  if (page == nullptr) return;
  page->Activate();
  // The device cannot be null here, since findDocument returns only documents that have one.
  if (selectInDeviceList_) selectInDeviceList_(document->getDocumentControls()->getDevice());
}

bool CDocManagerEx::openCommandLineFile(const std::vector<std::string>& arguments) {
  // With "--serial-port", "/dev/ttyS0", "boat.pvnc" the option at 0 moves i to 1, the loop goes on
  // to 2 and the file is opened. Arguments after the first file are not looked at.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--serial-port") {
      ++i;  // its value is a port, not a file
      continue;
    }
    if (argument.empty() || argument[0] == '-') continue;
    // Whatever the file is (missing, a folder, unreadable), the document says why it does not
    // open: a name the user typed is never passed over without a word.
    if (ui_ != nullptr) ui_->setCurrentCommand(10003);
    return CreateDocument(wxString::FromUTF8(argument), wxDOC_SILENT) != nullptr;
  }
  return true;
}

wxDocTemplate* CDocManagerEx::SelectDocumentPath(wxDocTemplate** templates, int noTemplates,
                                                 wxString& path, long flags, bool save) {
  if (noTemplates < 1) return nullptr;
  // A path given by the program (the command line, a saved copy) is opened as it is.
  if (!path.empty() && (flags & wxDOC_SILENT) != 0) return templates[0];
  std::string chosen = path.utf8_string();
  // A cancelled prompt returns null and leaves path as it was, because the chosen text is held in
  // a local until confirmed.
  if (!DoPromptFileName(chosen, !save)) return nullptr;
  path = wxString::FromUTF8(chosen);
  return templates[0];
}

}  // namespace Pelorvane::Quayset
