#pragma once
// The native panels that answer a library page's confirm() and prompt(): a
// warning with the page's message and two buttons, or a question with a text
// field. Modal on the main window; each answers exactly once, through its
// callback, also when it is dismissed without a choice.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {

class ScriptPanel {
public:
    // Response codes of the buttons, first and second.
    static constexpr int kFirstButton = 1000;
    static constexpr int kSecondButton = 1001;

    // True for the confirming button; a prompt's text, else nothing.
    using ConfirmAnswer = std::function<void(bool confirmed)>;
    using PromptAnswer = std::function<void(std::optional<std::string> text)>;

    // "Rétablir les réglages de lecture ?" for a message that begins with
    // "Rétablir le préchargement", else a deletion confirmation.
    static std::unique_ptr<ScriptPanel> confirm(Gtk::Window* parent, const std::string& message,
                                                ConfirmAnswer answer);
    static std::unique_ptr<ScriptPanel> prompt(Gtk::Window* parent, const std::string& message,
                                               const std::string& defaultText,
                                               PromptAnswer answer);

    ~ScriptPanel();
    ScriptPanel(const ScriptPanel&) = delete;
    ScriptPanel& operator=(const ScriptPanel&) = delete;

    // Answers as cancelled if still unanswered, and hides the panel.
    void dismiss();
    bool answered() const { return m_answered; }

    // What tests read and press.
    Gtk::MessageDialog& dialog() { return *m_dialog; }
    std::string title() const;
    std::string message() const;
    // The prompt's text field; null for a confirmation.
    Gtk::Entry* entry() { return m_entry; }

private:
    ScriptPanel() = default;
    void onResponse(int response);

    std::unique_ptr<Gtk::MessageDialog> m_dialog;
    Gtk::Entry* m_entry = nullptr;
    ConfirmAnswer m_confirmAnswer;
    PromptAnswer m_promptAnswer;
    bool m_answered = false;
};

} // namespace aurelune
