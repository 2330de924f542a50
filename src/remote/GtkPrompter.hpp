#pragma once
// The remote's dialogs as GTK message dialogs, modal and transient for the
// main window: accessories under the texts, the first button the default
// (Return in the code field chooses it), closing or Escape answering "".

#include "remote/Prompter.hpp"

#include <functional>
#include <gtkmm.h>

namespace aurelune::remote {

class GtkPrompter final : public Prompter {
public:
    // The window dialogs belong to; it may not exist yet, or any more.
    explicit GtkPrompter(std::function<Gtk::Window*()> parent) : m_parent(std::move(parent)) {}

    Task<PromptAnswer> ask(Prompt prompt) override;

    // The dialog on screen, the last one asked (for tests).
    Gtk::MessageDialog* showing() const { return m_showing; }

private:
    std::function<Gtk::Window*()> m_parent;
    Gtk::MessageDialog* m_showing = nullptr;
};

class GtkFilePicker final : public FilePicker {
public:
    explicit GtkFilePicker(std::function<Gtk::Window*()> parent) : m_parent(std::move(parent)) {}

    Task<std::optional<std::string>> pickImage(std::string title) override;

private:
    std::function<Gtk::Window*()> m_parent;
};

} // namespace aurelune::remote
