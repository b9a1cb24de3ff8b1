// The dialog module: the open-file dialog and the message box in GTK 3.
//
// Built as libwhitetrim-gtk.so and loaded by the program only when a dialog
// is needed (platform/dialog_module.h), so the program never links GTK.
#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dialog_module.h"
#include "platform/display_text.h"
#include "platform/file_filters.h"

namespace wt {
namespace {

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using OwnedGText = std::unique_ptr<char, GFreeDeleter>;

// A dialog's one owner: destroying it also runs the events it leaves
// pending and waits for the X server, so the window is gone from the screen
// before the call that showed it returns.
struct WidgetDestroyer {
  void operator()(GtkWidget* widget) const {
    gtk_widget_destroy(widget);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (GdkDisplay* display = gdk_display_get_default()) {
      gdk_display_flush(display);
      gdk_display_sync(display);
    }
  }
};
using Dialog = std::unique_ptr<GtkWidget, WidgetDestroyer>;

int StartGtk() {
  // The GL stack is large and no dialog draws with it; the user's own
  // choice stands.
  setenv("GDK_GL", "disable", 0);
  // The program's texts are bytes handled in the C locale; GTK switching
  // the whole process to the user's locale would change that under it
  // (case mapping, number formats). Only GTK's own words follow the user.
  gtk_disable_setlocale();
  std::setlocale(LC_MESSAGES, "");
  // A display may refuse a connection made right after others: try again
  // briefly before giving up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) g_usleep(100 * 1000);
    if (gtk_init_check(nullptr, nullptr)) return 1;
  }
  return 0;
}

int Start() {
  static const int started = StartGtk();
  return started;
}

bool IsFolder(const char* path) {
  struct stat info{};
  return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void AddFilters(GtkFileChooser* chooser, const DialogModuleFilter* filters, uint32_t count,
                uint32_t preselected) {
  for (uint32_t i = 0; i < count; ++i) {
    const DialogModuleFilter& filter = filters[i];
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, DisplayTextOf(filter.description).c_str());
    for (uint32_t p = 0; p < filter.pattern_count; ++p) {
      gtk_file_filter_add_pattern(gtk_filter, CaseInsensitivePattern(filter.patterns[p]).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    if (i == preselected) gtk_file_chooser_set_filter(chooser, gtk_filter);
  }
}

// The chooser opens in the working directory (never the "Recent" list, where
// a path typed and confirmed at once is lost).
void ShowWorkingDirectory(GtkFileChooser* chooser) {
  OwnedGText folder(g_get_current_dir());
  gtk_file_chooser_set_current_folder(chooser, folder.get());
}

// The response for a name typed in the location entry and confirmed with
// Return; the file chooser leaves ids of its own choosing alone.
constexpr gint kTypedNameResponse = 1;

// The path named by the location entry's text: absolute as it stands, "~"
// for the home folder, else relative to the folder shown. Null for "~user".
char* TypedPathOf(GtkFileChooser* chooser, const char* typed) {
  if (g_path_is_absolute(typed)) return g_strdup(typed);
  if (typed[0] == '~') {
    if (typed[1] == '\0') return g_strdup(g_get_home_dir());
    if (typed[1] != '/') return nullptr;
    return g_build_filename(g_get_home_dir(), typed + 2, nullptr);
  }
  OwnedGText folder(gtk_file_chooser_get_current_folder(chooser));
  return folder != nullptr ? g_build_filename(folder.get(), typed, nullptr) : nullptr;
}

// Return in the location entry. GTK answers it by checking the name in the
// background, and under load that answer sometimes never comes (the dialog
// then ignores Return). The name is checked here at once instead: a folder
// is left to GTK, which goes into it; any other name whose folder exists is
// the answer, whether the file exists or not.
gboolean OnKeyPress(GtkWidget* dialog, GdkEventKey* event, gpointer typed_path) {
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                     event->keyval == GDK_KEY_ISO_Enter;
  if (!enter || (event->state & gtk_accelerator_get_default_mod_mask()) != 0) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  if (focus == nullptr || !GTK_IS_ENTRY(focus) ||
      std::strcmp(G_OBJECT_TYPE_NAME(focus), "GtkFileChooserEntry") != 0) {
    return FALSE;
  }
  const char* typed = gtk_entry_get_text(GTK_ENTRY(focus));
  if (typed == nullptr || typed[0] == '\0') return FALSE;
  OwnedGText path(TypedPathOf(GTK_FILE_CHOOSER(dialog), typed));
  if (path == nullptr || IsFolder(path.get())) return FALSE;
  OwnedGText folder(g_path_get_dirname(path.get()));
  if (!IsFolder(folder.get())) return FALSE;  // GTK tells the user
  static_cast<std::string*>(typed_path)->assign(path.get());
  gtk_dialog_response(GTK_DIALOG(dialog), kTypedNameResponse);
  return TRUE;
}

int OpenFile(const char* title, const DialogModuleFilter* filters, uint32_t filter_count,
             uint32_t preselected, DialogModuleAnswer answer, void* context) {
  if (answer == nullptr || (filter_count > 0 && filters == nullptr) || Start() == 0) return 0;
  const std::string shown_title = DisplayTextOf(title != nullptr ? title : "");
  std::string typed_path;  // outlives the dialog, whose key handler writes it
  Dialog dialog(gtk_file_chooser_dialog_new(
      shown_title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
      g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
      g_dgettext("gtk30", "_Open"), GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
  gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  AddFilters(chooser, filters, filter_count, preselected);
  ShowWorkingDirectory(chooser);

  g_signal_connect(dialog.get(), "key-press-event", G_CALLBACK(OnKeyPress), &typed_path);

  for (;;) {
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
    if (response == kTypedNameResponse) {
      answer(context, typed_path.c_str());
      return 1;
    }
    if (response != GTK_RESPONSE_ACCEPT) return 0;
    OwnedGText path(gtk_file_chooser_get_filename(chooser));
    if (path == nullptr) return 0;
    // A name may be typed for a file that does not exist, but its folder
    // must: otherwise the dialog stays up.
    OwnedGText folder(g_path_get_dirname(path.get()));
    if (!IsFolder(folder.get())) continue;
    answer(context, path.get());
    return 1;
  }
}

int MessageBox(const char* title, const char* text) {
  if (Start() == 0) return 0;
  const std::string shown_title = DisplayTextOf(title != nullptr ? title : "");
  const std::string shown_text = DisplayTextOf(text != nullptr ? text : "");
  // The text is data, never a format.
  Dialog box(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                    "%s", shown_text.c_str()));
  gtk_window_set_title(GTK_WINDOW(box.get()), shown_title.c_str());
  gtk_window_set_position(GTK_WINDOW(box.get()), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box.get()), TRUE);
  gtk_dialog_run(GTK_DIALOG(box.get()));  // OK, or the box closed: the same
  return 1;
}

constexpr DialogModule kModule = {kDialogModuleVersion, Start, OpenFile, MessageBox};

}  // namespace
}  // namespace wt

extern "C" __attribute__((visibility("default"))) const wt::DialogModule* whitetrim_dialog_module() {
  return &wt::kModule;
}
