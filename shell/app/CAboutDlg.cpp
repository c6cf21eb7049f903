/*
 * Lays out the icon, name and version row in nested sizers; the dialog owns the controls and the
 * sizers, so nothing is deleted here.
 */
#include "shell/app/CAboutDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "foundation/AppFolders.h"
#include "shell/app/UIManager.h"
#include "shell/frame/RibbonImages.h"

namespace Pelorvane::Quayset {

CAboutDlg::CAboutDlg(UIManager& ui, wxWindow* parent) : wxDialog(parent, wxID_ANY, kTitle) {
  auto* icon = new wxStaticBitmap(this, wxID_ANY, ribbonImage(0, true));
  auto* name = new wxStaticText(this, wxID_ANY, "PelorvaneQuayset");
  auto* label = new wxStaticText(this, wxID_ANY, "App version:");
  version_ = new wxStaticText(this, kVersionId, "[version]");
  // SetLabelText shows an ampersand literally instead of taking it as a mnemonic. The text is set
  // before the layout so that the fitted size allows for it.
  version_->SetLabelText(
      wxString::FromUTF8(ui.getSettings().applicationVersion() + readFirmwareFolderInfoText()));

  auto* text = new wxBoxSizer(wxVERTICAL);
  text->Add(name, 0, wxBOTTOM, FromDIP(8));
  auto* versionRow = new wxBoxSizer(wxHORIZONTAL);
  versionRow->Add(label, 0, wxRIGHT, FromDIP(6));
  versionRow->Add(version_, 1);
  text->Add(versionRow, 0, wxEXPAND);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(icon, 0, wxRIGHT, FromDIP(12));
  body->Add(text, 1, wxEXPAND);
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(body, 1, wxEXPAND | wxALL, FromDIP(12));
  all->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, FromDIP(12));
  // Given in dialog units, so it follows the font. It must precede SetSizerAndFit, which sizes the
  // dialog from the sizer's minimum.
  all->SetMinSize(ConvertDialogToPixels(wxSize(205, 132)));
  SetSizerAndFit(all);
  CentreOnParent();
}

}  // namespace Pelorvane::Quayset
