/*
 * Three hooks on GTK signals watch the focus changes of widgets and the mapping of windows, so no
 * window has to register itself. A focus change is traced from the widget up to the wxWindow that
 * holds it, and that window's focus handler is called unless it already listens to the widget. A
 * window being mapped gets its focus mark switched on. The hooks last from the constructor to the
 * destructor.
 */
#include "shell/app/KeyboardFocus.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace Pelorvane::Quayset {

namespace {

wxWindow* windowOfWidget(wxWindow* window, GtkWidget* widget) {
  if (window->m_widget == widget || window->m_wxwindow == widget) return window;
  for (wxWindow* child : window->GetChildren()) {
    if (wxWindow* found = windowOfWidget(child, widget)) return found;
  }
  return nullptr;
}

// The window whose widgets hold `widget`: the nearest of its ancestors that is a window's own.
wxWindow* ownerOf(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  for (wxWindow* window : wxTopLevelWindows) {
    if (window->m_widget != top) continue;
    // Climbs outward from the widget, so a part deep inside a control reaches that control before
    // any panel around it.
    for (GtkWidget* each = widget; each != nullptr; each = gtk_widget_get_parent(each)) {
      if (wxWindow* owner = windowOfWidget(window, each)) return owner;
    }
  }
  return nullptr;
}

// A part the window listens to for its focus is the window's own business.
bool toldOwner(GtkWidget* widget, guint signal, wxWindow* owner) {
  // Looks for a handler of this signal connected with the owner as its data; the cast gives the
  // base-class pointer to compare with.
  return g_signal_handler_find(
             widget, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), signal,
             0, nullptr, nullptr, static_cast<wxWindowGTK*>(owner)) != 0;
}

guint focusInSignal() { return g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET); }
guint focusOutSignal() { return g_signal_lookup("focus-out-event", GTK_TYPE_WIDGET); }
guint mapSignal() { return g_signal_lookup("map", GTK_TYPE_WIDGET); }

// Each path returns TRUE because GLib drops an emission hook that returns FALSE, after which no
// later focus change would be seen.
gboolean onFocusChange(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer) {
  if (count == 0) return TRUE;
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (widget == nullptr || GTK_IS_WINDOW(widget)) return TRUE;
  wxWindow* owner = ownerOf(widget);
  if (owner == nullptr || toldOwner(widget, hint->signal_id, owner)) return TRUE;
  if (hint->signal_id == focusInSignal()) {
    owner->GTKHandleFocusIn();
  } else if (wxWindow::FindFocus() == owner) {
    // Not for a window on its way out, which has let go of the focus already.
    owner->GTKHandleFocusOut();
  }
  return TRUE;
}

gboolean onMapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count == 0) return TRUE;
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (widget != nullptr && GTK_IS_WINDOW(widget)) {
    gtk_window_set_focus_visible(GTK_WINDOW(widget), TRUE);
  }
  return TRUE;
}

}  // namespace

KeyboardFocus::KeyboardFocus()
    : focusIn_(g_signal_add_emission_hook(focusInSignal(), 0, &onFocusChange, nullptr, nullptr)),
      focusOut_(g_signal_add_emission_hook(focusOutSignal(), 0, &onFocusChange, nullptr, nullptr)),
      mapped_(g_signal_add_emission_hook(mapSignal(), 0, &onMapped, nullptr, nullptr)) {}

KeyboardFocus::~KeyboardFocus() {
  g_signal_remove_emission_hook(focusInSignal(), focusIn_);
  g_signal_remove_emission_hook(focusOutSignal(), focusOut_);
  g_signal_remove_emission_hook(mapSignal(), mapped_);
}

}  // namespace Pelorvane::Quayset
