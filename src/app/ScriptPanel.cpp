/*
 * Builds a message dialog for a page's question and turns its response code into one callback.
 * Both factories wire the dialog to onResponse(), which also serves dismiss() and the destructor,
 * so a button, a closed window and a dropped panel share one path. m_answered lets just the first
 * of them through, and whichever callback was set decides how the code is read.
 */
#include "app/ScriptPanel.hpp"

namespace aurelune {

namespace {

constexpr std::string_view kRestorePrefix = "Rétablir le préchargement";
constexpr int kEntryWidth = 300;
constexpr int kEntryHeight = 24;

// The title is passed with markup off, which matters for a prompt, where it is the page's own
// message. The dialog is modal with or without a parent.
std::unique_ptr<Gtk::MessageDialog> makeDialog(Gtk::Window* parent, const std::string& title,
                                               Gtk::MessageType type) {
    std::unique_ptr<Gtk::MessageDialog> dialog;
    if (parent) {
        dialog = std::make_unique<Gtk::MessageDialog>(*parent, title, false, type,
                                                      Gtk::ButtonsType::NONE, true);
    } else {
        dialog = std::make_unique<Gtk::MessageDialog>(title, false, type,
                                                      Gtk::ButtonsType::NONE, true);
    }
    // Closing only hides the window; the panel's unique_ptr still owns the dialog and reads from
    // it later.
    dialog->set_hide_on_close(true);
    return dialog;
}

} // namespace

std::unique_ptr<ScriptPanel> ScriptPanel::confirm(Gtk::Window* parent,
                                                  const std::string& message,
                                                  ConfirmAnswer answer) {
    bool restore = std::string_view(message).starts_with(kRestorePrefix);
    std::unique_ptr<ScriptPanel> panel(new ScriptPanel);
    panel->m_confirmAnswer = std::move(answer);
    panel->m_dialog = makeDialog(
        parent, restore ? "Rétablir les réglages de lecture ?" : "Confirmer la suppression",
        Gtk::MessageType::WARNING);
    // The page's text, never read as markup.
    panel->m_dialog->set_secondary_text(message, false);
    panel->m_dialog->add_button("Annuler", kFirstButton);
    panel->m_dialog->add_button(restore ? "Rétablir" : "Supprimer", kSecondButton);
    // Return cancels by default, so a stray key press deletes or resets nothing.
    panel->m_dialog->set_default_response(kFirstButton);
    // The raw pointer stays valid because the panel lives on the heap and owns the dialog that
    // holds this handler.
    panel->m_dialog->signal_response().connect(
        [raw = panel.get()](int response) { raw->onResponse(response); });
    panel->m_dialog->present();
    return panel;
}

std::unique_ptr<ScriptPanel> ScriptPanel::prompt(Gtk::Window* parent, const std::string& message,
                                                 const std::string& defaultText,
                                                 PromptAnswer answer) {
    std::unique_ptr<ScriptPanel> panel(new ScriptPanel);
    panel->m_promptAnswer = std::move(answer);
    panel->m_dialog = makeDialog(parent, message, Gtk::MessageType::QUESTION);
    panel->m_dialog->add_button("Enregistrer", kFirstButton);
    panel->m_dialog->add_button("Annuler", kSecondButton);
    panel->m_dialog->set_default_response(kFirstButton);

    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(defaultText);
    entry->set_size_request(kEntryWidth, kEntryHeight);
    // Return in the field presses "Enregistrer".
    entry->set_activates_default(true);
    panel->m_dialog->get_message_area()->append(*entry);
    panel->m_entry = entry;

    panel->m_dialog->signal_response().connect(
        [raw = panel.get()](int response) { raw->onResponse(response); });
    // The dialog picks its own focus as it is shown: take it back after.
    panel->m_dialog->signal_show().connect([entry] { entry->grab_focus(); }, true);
    panel->m_dialog->present();
    return panel;
}

// An unanswered panel calls its callback from here, so whatever the callback captured must still
// be alive when the panel is dropped.
ScriptPanel::~ScriptPanel() { dismiss(); }

// For a prompt this is the page's message, and message() is then empty, as no secondary text is
// set.
std::string ScriptPanel::title() const { return m_dialog->property_text().get_value(); }

std::string ScriptPanel::message() const {
    return m_dialog->property_secondary_text().get_value();
}

void ScriptPanel::dismiss() {
    // Closing the window by other means answers as cancelled.
    onResponse(Gtk::ResponseType::DELETE_EVENT);
}

void ScriptPanel::onResponse(int response) {
    if (m_answered) {
        return;
    }
    // Set before hiding and calling out, so a second response raised by either returns at the
    // check above.
    m_answered = true;
    m_dialog->hide();
    if (m_confirmAnswer) {
        auto answer = std::move(m_confirmAnswer);
        // The confirming button is the second one here but the first in a prompt: code 1001 gives
        // true for a confirmation and nothing for a prompt. DELETE_EVENT matches neither button,
        // so it cancels both.
        answer(response == kSecondButton);
    } else if (m_promptAnswer) {
        // Moved out so that the running function is not stored in the panel; no member is touched
        // after the call.
        auto answer = std::move(m_promptAnswer);
        answer(response == kFirstButton ? std::optional<std::string>(m_entry->get_text())
                                        : std::nullopt);
    }
}

} // namespace aurelune
