/*
 * Builds message dialogs and file choosers from plain request structs and turns GTK's response
 * codes back into answers. Alerts and choosers block in a nested GTK loop until the user responds,
 * while a sheet returns at once and delivers its answer through a callback. Both alert paths share
 * one builder and one answer mapping, and both choosers end in the same run step, which also
 * releases the dialog.
 */
#include "common/Text.h"
#include "platform/ui/gtk/GtkParts.h"

namespace vd::platform::gtkhost {

namespace {

GtkWidget* alertDialog(GtkWindow* parent, const AlertRequest& request) {
  // Text goes through "%s" so that a percent sign in a message is shown, not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags(0),
                                             GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (!request.informative.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.informative.c_str());
  auto buttons = request.buttons.empty() ? std::vector<std::string>{"OK"} : request.buttons;
  // The response id of a button is its index, so with {"Save", "Cancel"} a click on "Cancel"
  // responds 1. Index 0 is also what Enter picks by default.
  for (size_t i = 0; i < buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), int(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  return dialog;
}

// GTK's own responses are negative: closing the dialog gives GTK_RESPONSE_DELETE_EVENT (-4), which
// becomes -1, so it cannot be mistaken for a button.
AlertAnswer answerOf(int response) { return response >= 0 ? response : -1; }

struct SheetBox {
  std::function<void(AlertAnswer)> answered;
};

void onSheetResponse(GtkDialog* dialog, int response, gpointer data) {
  // Takes back the box allocated in beginSheetDialog and frees it on return. The dialog is
  // destroyed before the callback runs, so the callback can open another one without this one
  // still showing.
  std::unique_ptr<SheetBox> box(static_cast<SheetBox*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (box->answered) box->answered(answerOf(response));
}

// "*.pdf" as "*.[pP][dD][fF]": GTK's patterns match case, and a type is the same in any case
// ("Report.Pdf"). Other pattern characters stand for themselves.
std::string anyCasePattern(std::string_view extension) {
  std::string pattern = "*.";
  const std::string lower = lowerASCII(extension), upper = upperASCII(extension);
  for (size_t i = 0; i < extension.size(); ++i) {
    const char c = extension[i];
    // Letters become a two-case set and a wildcard a set of one: "mp3" gives "*.[mM][pP]3", and
    // "a?" gives "*.[aA][?]".
    if (lower[i] != upper[i]) pattern += std::string("[") + lower[i] + upper[i] + "]";
    else if (c == '*' || c == '?' || c == '[') pattern += std::string("[") + c + "]";
    else pattern += c;
  }
  return pattern;
}

}  // namespace

// Returns a new filter with a floating reference, which the chooser takes over when the filter is
// added. Its visible name lists the lower-case patterns: {"PDF", "ps"} shows as "*.pdf *.ps".
GtkFileFilter* extensionFilter(const std::vector<std::string>& extensions) {
  GtkFileFilter* filter = gtk_file_filter_new();
  std::vector<std::string> names;
  for (const auto& ext : extensions) {
    gtk_file_filter_add_pattern(filter, anyCasePattern(ext).c_str());
    names.push_back("*." + lowerASCII(ext));
  }
  gtk_file_filter_set_name(filter, join(names, " ").c_str());
  return filter;
}

namespace {

void addFilter(GtkFileChooser* chooser, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return;
  gtk_file_chooser_add_filter(chooser, extensionFilter(extensions));
}

// Consumes the caller's reference to the chooser, which must not be used afterwards. Anything but
// an accept, or a choice without a local file name, gives nullopt.
std::optional<std::filesystem::path> runChooser(GtkFileChooserNative* native) {
  std::optional<std::filesystem::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
      chosen = std::filesystem::path(file);
      g_free(file);
    }
  }
  g_object_unref(native);
  return chosen;
}

}  // namespace

AlertAnswer runAlertDialog(const AlertRequest& request) {
  GtkWidget* dialog = alertDialog(nullptr, request);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answerOf(response);
}

// The answer arrives later in onSheetResponse, on the main loop, so whatever the callback captures
// must still be valid then.
void beginSheetDialog(GtkWindow* parent, const AlertRequest& request, std::function<void(AlertAnswer)> answered) {
  GtkWidget* dialog = alertDialog(parent, request);
  g_signal_connect(dialog, "response", G_CALLBACK(onSheetResponse), new SheetBox{std::move(answered)});
  gtk_window_present(GTK_WINDOW(dialog));
}

std::optional<std::filesystem::path> runOpenChooser(const OpenPanelRequest& request) {
  // A null button label makes GTK use its own default wording.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.message.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                  request.button.empty() ? nullptr : request.button.c_str(), nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  addFilter(chooser, request.extensions);
  if (request.startFolder) gtk_file_chooser_set_current_folder(chooser, request.startFolder->c_str());
  return runChooser(native);
}

std::optional<std::filesystem::path> runSaveChooser(const SavePanelRequest& request) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.message.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, request.canCreateFolders);
  if (request.extension) addFilter(chooser, {*request.extension});
  if (request.startFolder) gtk_file_chooser_set_current_folder(chooser, request.startFolder->c_str());
  if (!request.name.empty()) gtk_file_chooser_set_current_name(chooser, request.name.c_str());
  // With extension "pdf", "report" becomes "report.pdf", while "report.PDF" is kept because the
  // comparison ignores case.
  auto chosen = runChooser(native);
  // The file has the one type asked for, as the user may leave it off the name.
  if (chosen && request.extension && lowerASCII(chosen->extension().string()) != "." + lowerASCII(*request.extension))
    *chosen += "." + *request.extension;
  return chosen;
}

}  // namespace vd::platform::gtkhost
