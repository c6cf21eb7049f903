// Where the main frame's panes are, and how the user moves them. Each pane is a page of the group
// (a notebook that the frame's pane manager docks as one pane, captioned with the chosen page's
// name) or a pane of its own, docked on any side or floating. A tab dragged out of the group floats
// where it is dropped; a pane dropped on the group's caption or tabs joins it again. The caption's
// pin hides a pane, or the whole group, to the edge of the frame it is docked on: a strip there
// has a button per hidden page, which brings that page out over the documents until the user is
// done with it (PaneSlideOut); the pin on its caption docks it again. A closed pane keeps its place
// (in the group or on its own) for the show commands. The whole layout is kept in a section of the
// settings file and comes back on the present screen. User-interface thread only.
#pragma once

#include <wx/aui/auibar.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/frame/LayoutCover.h"
#include "shell/frame/PaneSlideOut.h"

class wxAuiManagerEvent;
class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxIdleEvent;
class wxShowEvent;
class wxWindow;

namespace Pelorvane {
class SettingsFile;
}

namespace Pelorvane::Quayset {

class FrameAuiManager;

class PaneLayout {
 public:
  static constexpr const char* kGroupName = "Panes";
  // A pane docks no further out than this layer, inside the edge strips, which run along the
  // frame's edges inside the ribbon.
  static constexpr int kOutermostPaneLayer = 4;
  static constexpr int kEdgeLayer = 5;

  PaneLayout(wxWindow* frame, FrameAuiManager& aui);
  // Takes the group and the strips away; the pages are the owner's to destroy first.
  ~PaneLayout();
  PaneLayout(const PaneLayout&) = delete;
  PaneLayout& operator=(const PaneLayout&) = delete;

  // Made once, docked on the left; its best size, and the least size of each pane (the group adds
  // its tabs), in pixels.
  void createGroup(const wxSize& best, const wxSize& least);
  wxAuiNotebook* group() const { return group_; }
  // The group back in its first place: docked on the left, shown, nothing of it at an edge.
  void dockGroupAtHome();

  // `window`, made as a child of the group, becomes its page, placed among the other pages in
  // the order the panes were added; `name` names it in a stored layout.
  void addPage(wxWindow* window, const std::string& caption, const std::string& name,
               bool activate);
  // What the page needs at least across a dock at the top or bottom, a list's header and a few
  // rows; the least height the group was made with until said.
  void setLeastHeight(wxWindow* window, int height);
  // What the page needs at least in a dock at the left or right that is `width` wide, where its
  // parts may stand one above the other; its least height where not said.
  void setLeastHeightAtWidth(wxWindow* window, std::function<int(int width)> height);
  // Out of the group, the pane manager and the strips, before its owner destroys it.
  void remove(wxWindow* window);

  // Shown again where it was (a closed pane too), its page chosen when `activate`; a page hidden
  // at an edge, or of a group hidden there, comes out over the documents with the keyboard when
  // `activate`, and otherwise stays on its strip.
  bool show(wxWindow* window, bool activate);
  void close(wxWindow* window);
  // Out of the group as a pane of its own, floating with its top left corner at `screenPoint`.
  void floatAt(wxWindow* window, const wxPoint& screenPoint);
  // A pane of its own becomes a page of the group again.
  void join(wxWindow* window);
  // The group, or a docked pane of its own, hidden to the edge it is docked on.
  void hideToEdge(wxWindow* paneWindow);
  // A page hidden at an edge docked again where it was, its group with it.
  void dockAgain(wxWindow* page);
  // The page out over the documents goes back to its strip.
  void slideBack() { slideOut_.slideBack(); }
  PaneSlideOut& slideOut() { return slideOut_; }
  // True while a pin or a dock is still laid out under the picture of the window before it.
  bool settling() const { return cover_.covering(); }

  bool inGroup(const wxWindow* window) const;
  // Has a pane of its own (shown or not).
  bool ownPane(const wxWindow* window) const;
  bool hiddenAtEdge(const wxWindow* window) const;
  // The width of the pane's (the group's, or a page's own) dock: where it is docked, where it was
  // as it went to an edge or closed; 0 when not known.
  int dockWidthOf(wxWindow* paneWindow) const;
  // The strip along that edge (wxAUI_DOCK_LEFT ...), or null.
  wxAuiToolBar* edge(int direction) const;
  // The window, the group or a pane strip, that shows this page's place among the frame's panes.
  bool owns(const wxWindow* window) const;

  // A page out over the documents is stored as on its strip.
  void save(SettingsFile& file, const std::string& section);
  // False when the section holds no layout.
  bool load(SettingsFile& file, const std::string& section);

  // A pane the user closed (its close box, its tab's, its caption's).
  std::function<void(wxWindow*)> onClosed;

 private:
  struct Pane {
    wxWindow* window;
    std::string caption;
    std::string name;
    int leastHeight = 0;  // 0: the group's
    std::function<int(int width)> leastHeightAtWidth;
  };
  struct Hidden {
    wxWindow* paneWindow;  // the group, or the page's own pane
    int direction;
    int dockSize;  // its dock's width (height) as it went; 0 when not known
    // As shown then, less than dockSize where the window squeezed the dock; 0 when not known.
    int shownSize = 0;
  };

  Pane* find(const wxWindow* window);
  const Pane* find(const wxWindow* window) const;
  Pane* findByName(const std::string& name);
  // The group and the panes of their own: what the pane manager holds of this layout.
  std::vector<wxWindow*> managedPanes() const;
  // Where the page goes among the group's pages now shown.
  size_t placeInGroup(const wxWindow* window) const;
  void insertInGroup(Pane& pane, bool activate);
  void takeOutOfGroup(Pane& pane);
  void makeOwnPane(Pane& pane);
  void dropOwnPane(Pane& pane);
  wxAuiPaneInfo ownPaneInfo(const Pane& pane) const;
  // The least size of the group or of a page's own pane.
  wxSize leastSize(const wxWindow* paneWindow) const;
  int leastHeightAtWidth(const wxWindow* paneWindow, int width) const;
  // Caption, buttons and sizes, whatever a stored layout said of them.
  void applyStyle(wxAuiPaneInfo& info) const;
  void afterGroupChange();
  void showSelectedPageOnly();
  // The group's page in front, as the program chooses it, not as a click on its tab does.
  void bringToFront(wxWindow* page);
  void updateGroupCaption();
  void bringBack(wxWindow* page);
  // The page leaves its strip (floated, joined, closed): its button goes. True when it was there.
  bool forgetHidden(wxWindow* page);
  PaneSlideOut::Hooks slideOutHooks();
  wxWindow* pageAt(const wxWindow* strip, const wxPoint& at) const;
  wxRect stripButton(wxWindow* page) const;
  std::optional<PaneSlideOut::Place> placeOf(wxWindow* page) const;
  void lend(wxWindow* page);
  void giveBack(wxWindow* page);
  void clearEdges();
  void rebuildEdge(int direction);
  bool pointerOnGroup(const wxWindow* dragged) const;
  // Unknown (nullopt) when the layout does not say which screen it was stored on.
  void keepFloatingOnScreen(std::optional<bool> fromLargerScreen);
  // The width of the dock the pane (the group, or a page's own pane) is closing from, for its show.
  void keepClosedWidth(wxWindow* paneWindow);
  void floatOnceShown();
  void onPageClose(wxAuiNotebookEvent& event);
  void onTabDragEnd(wxAuiNotebookEvent& event);
  void onPaneClose(wxAuiManagerEvent& event);
  void onPaneButton(wxAuiManagerEvent& event);
  void onFrameShown(wxShowEvent& event);
  void floatOnceMapped(wxIdleEvent& event);

  wxWindow* frame_;
  FrameAuiManager& aui_;
  wxAuiNotebook* group_ = nullptr;
  wxSize groupBest_;
  wxSize groupLeast_;
  std::vector<Pane> panes_;
  std::map<wxWindow*, Hidden> hidden_;     // page -> where it hides
  std::map<int, wxAuiToolBar*> edges_;     // direction -> strip
  std::map<wxWindow*, int> closedWidth_;   // closed pane -> its dock's width as it closed
  std::vector<wxWindow*> waitingToFloat_;  // until the frame is first on the screen
  bool waitingForMap_ = false;
  wxWindow* frontBeforeLent_ = nullptr;  // the group's page in front as one was lent
  PaneSlideOut slideOut_;
  LayoutCover cover_{frame_};  // over the frame while a pin or a dock lays it out again
};

}  // namespace Pelorvane::Quayset
