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

// Message-box flags and the ids of their buttons.
constexpr uint32_t kButtonsMask = 0xF;
constexpr uint32_t kButtonsOk = 0x0;
constexpr uint32_t kButtonsOkCancel = 0x1;
constexpr uint32_t kButtonsYesNoCancel = 0x3;
constexpr uint32_t kButtonsYesNo = 0x4;
constexpr uint32_t kIconMask = 0xF0;
constexpr uint32_t kIconError = 0x10;
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconWarning = 0x30;
constexpr uint32_t kIconInformation = 0x40;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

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

void AddFilters(GtkFileChooser* chooser, const char* filter_text, uint32_t filter_index) {
  uint32_t number = 0;
  for (const FileFilter& filter : FiltersOf(filter_text)) {
    ++number;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, DisplayTextOf(filter.description).c_str());
    for (const std::string& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(gtk_filter, CaseInsensitivePattern(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    if (number == filter_index || (number == 1 && filter_index == 0)) {
      gtk_file_chooser_set_filter(chooser, gtk_filter);
    }
  }
}

// The folder the chooser opens in: the initial directory when it is a
// folder, else the working directory (never the "Recent" list, where a path
// typed and confirmed at once is lost).
void SetStartFolder(GtkFileChooser* chooser, const char* initial_dir, const char* initial_name) {
  OwnedGText folder(IsFolder(initial_dir) && initial_dir[0] != '\0' ? g_strdup(initial_dir)
                                                                  : g_get_current_dir());
  gtk_file_chooser_set_current_folder(chooser, folder.get());
  if (initial_name != nullptr && initial_name[0] != '\0') {
    OwnedGText file(g_build_filename(folder.get(), initial_name, nullptr));
    gtk_file_chooser_select_filename(chooser, file.get());
  }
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

// Copies the chosen path out; a path cut short would name another file.
int TakePath(OpenFileRecord* record, const char* path) {
  const size_t length = std::strlen(path);
  if (length >= record->max_file) return 0;
  std::memcpy(record->file, path, length + 1);
  return 1;
}

int OpenFile(OpenFileRecord* record) {
  if (record == nullptr || record->size < sizeof(OpenFileRecord) || record->file == nullptr ||
      record->max_file == 0 || Start() == 0) {
    return 0;
  }
  const std::string title = DisplayTextOf(record->title != nullptr ? record->title : "");
  std::string typed_path;  // outlives the dialog, whose key handler writes it
  Dialog dialog(gtk_file_chooser_dialog_new(
      title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
      g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
      g_dgettext("gtk30", "_Open"), GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
  gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  AddFilters(chooser, record->filter, record->filter_index);
  SetStartFolder(chooser, record->initial_dir, record->file);

  g_signal_connect(dialog.get(), "key-press-event", G_CALLBACK(OnKeyPress), &typed_path);

  for (;;) {
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
    if (response == kTypedNameResponse) return TakePath(record, typed_path.c_str());
    if (response != GTK_RESPONSE_ACCEPT) return 0;
    OwnedGText path(gtk_file_chooser_get_filename(chooser));
    if (path == nullptr) return 0;
    // A name may be typed for a file that does not exist, but its folder
    // must: otherwise the dialog stays up.
    OwnedGText folder(g_path_get_dirname(path.get()));
    if ((record->flags & kOpenFilePathMustExist) != 0 && !IsFolder(folder.get())) continue;
    return TakePath(record, path.get());
  }
}

GtkButtonsType ButtonsOf(uint32_t flags) {
  switch (flags & kButtonsMask) {
    case kButtonsOkCancel: return GTK_BUTTONS_OK_CANCEL;
    case kButtonsYesNo: return GTK_BUTTONS_YES_NO;
    case kButtonsYesNoCancel: return GTK_BUTTONS_NONE;  // added by hand below
    default: return GTK_BUTTONS_OK;
  }
}

GtkMessageType MessageTypeOf(uint32_t flags) {
  switch (flags & kIconMask) {
    case kIconError: return GTK_MESSAGE_ERROR;
    case kIconQuestion: return GTK_MESSAGE_QUESTION;
    case kIconWarning: return GTK_MESSAGE_WARNING;
    case kIconInformation: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// The button id for a response; closing the box counts as its way out
// (Cancel when it has one, else OK for a box that has only OK).
int ButtonIdOf(gint response, uint32_t flags) {
  switch (response) {
    case GTK_RESPONSE_OK: return kIdOk;
    case GTK_RESPONSE_CANCEL: return kIdCancel;
    case GTK_RESPONSE_YES: return kIdYes;
    case GTK_RESPONSE_NO: return kIdNo;
    default: break;
  }
  switch (flags & kButtonsMask) {
    case kButtonsOk: return kIdOk;
    case kButtonsYesNo: return kIdNo;
    default: return kIdCancel;
  }
}

int MessageBox(const char* title, const char* text, uint32_t flags) {
  if (Start() == 0) return 0;
  const std::string shown_title = DisplayTextOf(title != nullptr ? title : "");
  const std::string shown_text = DisplayTextOf(text != nullptr ? text : "");
  // The text is data, never a format.
  Dialog box(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageTypeOf(flags),
                                    ButtonsOf(flags), "%s", shown_text.c_str()));
  if ((flags & kButtonsMask) == kButtonsYesNoCancel) {
    gtk_dialog_add_buttons(GTK_DIALOG(box.get()), g_dgettext("gtk30", "_Yes"), GTK_RESPONSE_YES,
                           g_dgettext("gtk30", "_No"), GTK_RESPONSE_NO,
                           g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL, nullptr);
  }
  gtk_window_set_title(GTK_WINDOW(box.get()), shown_title.c_str());
  gtk_window_set_position(GTK_WINDOW(box.get()), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box.get()), TRUE);
  return ButtonIdOf(gtk_dialog_run(GTK_DIALOG(box.get())), flags);
}

constexpr DialogModule kModule = {kDialogModuleVersion, Start, OpenFile, MessageBox};

}  // namespace
}  // namespace wt

extern "C" __attribute__((visibility("default"))) const wt::DialogModule* whitetrim_dialog_module() {
  return &wt::kModule;
}
