/*
 * Shows GTK dialogs from coroutines: each one builds its dialog, suspends until the response
 * signal fires, then turns the response into a result. ask reads the button, the choice and the
 * code back from the widgets it added, while pickImage yields a local path or nothing. Both look
 * up the parent window when they run, and go on without one if there is none.
 */
#include "remote/GtkPrompter.hpp"

#include "platform/AwaitResponse.hpp"

namespace aurelune::remote {

namespace {

// Rows keep the order of the items, so the selected row is also an index into them. The drop-down
// is managed and passes to the box it is appended to.
Gtk::DropDown* makeChoice(const std::vector<std::string>& items, int width, int height) {
    auto list = Gtk::StringList::create({});
    for (const auto& item : items) {
        list->append(item);
    }
    auto* choice = Gtk::make_managed<Gtk::DropDown>(list);
    choice->set_size_request(width, height);
    choice->set_halign(Gtk::Align::START);
    return choice;
}

Gtk::Entry* makeCodeField() {
    auto* field = Gtk::make_managed<Gtk::Entry>();
    field->set_placeholder_text("ABCD-EFGH-JKLM");
    field->set_size_request(360, 32);
    field->set_halign(Gtk::Align::START);
    field->set_activates_default(true);
    Pango::AttrList attributes;
    auto family = Pango::Attribute::create_attr_family("monospace");
    // Pango counts font sizes in fractions of a point, PANGO_SCALE to each, so this is 21 points.
    auto size = Pango::Attribute::create_attr_size(21 * PANGO_SCALE);
    auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM);
    attributes.insert(family);
    attributes.insert(size);
    attributes.insert(weight);
    field->set_attributes(attributes);
    return field;
}

} // namespace

Task<PromptAnswer> GtkPrompter::ask(Prompt prompt) {
    Gtk::Window* parent = m_parent ? m_parent() : nullptr;
    // Plain text only: television and model texts are never markup.
    auto dialog = parent ? std::make_unique<Gtk::MessageDialog>(*parent, prompt.message, false,
                                                                Gtk::MessageType::OTHER,
                                                                Gtk::ButtonsType::NONE, true)
                         : std::make_unique<Gtk::MessageDialog>(prompt.message, false,
                                                                Gtk::MessageType::OTHER,
                                                                Gtk::ButtonsType::NONE, true);
    if (!prompt.informative.empty()) {
        dialog->set_secondary_text(prompt.informative, false);
    }
    // A prompt without buttons gets a single "OK", and that text is then what the answer carries.
    auto buttons = prompt.buttons.empty() ? std::vector<std::string>{"OK"} : prompt.buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The response id is the button's index. GTK's built-in responses, such as the one for
        // closing the window, are negative and cannot be mistaken for a button.
        dialog->add_button(buttons[i], static_cast<int>(i));
    }
    dialog->set_default_response(0);

    // Both stay null unless the matching accessory is built, so the code after the wait tests them
    // before reading.
    Gtk::DropDown* choice = nullptr;
    Gtk::Entry* code = nullptr;
    auto* area = dynamic_cast<Gtk::Box*>(dialog->get_message_area());
    if (area && prompt.accessory == Prompt::Accessory::Choice) {
        choice = makeChoice(prompt.choices, 300, 30);
        area->append(*choice);
    } else if (area && prompt.accessory == Prompt::Accessory::Pairing) {
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
        stack->set_size_request(360, 72);
        stack->set_halign(Gtk::Align::START);
        choice = makeChoice(prompt.choices, 360, 28);
        code = makeCodeField();
        stack->append(*choice);
        stack->append(*code);
        area->append(*stack);
    }

    if (code) {
        // Return in the code field chooses the first button, as the default would.
        auto* shownDialog = dialog.get();
        code->signal_activate().connect([shownDialog] { shownDialog->response(0); });
    }
    dialog->show();
    if (code) {
        // Puts the cursor in the code field, so that typing can start without a click.
        code->grab_focus();
    }
    m_showing = dialog.get();
    auto* shown = dialog.get();
    // The coroutine's frame owns the dialog and the prompt, so both last through the wait.
    int response = co_await AwaitResponse(
        [shown](sigc::slot<void(int)> slot) { return shown->signal_response().connect(slot); });

    PromptAnswer answer;
    // With buttons "Pair" and "Cancel", response 1 answers "Cancel"; a negative response leaves
    // the button at its default.
    if (response >= 0 && static_cast<std::size_t>(response) < buttons.size()) {
        answer.button = buttons[static_cast<std::size_t>(response)];
    }
    // With no row selected, as with an empty list, the answer keeps its default choice.
    if (choice && choice->get_selected() != GTK_INVALID_LIST_POSITION) {
        answer.choice = choice->get_selected();
    }
    if (code) {
        answer.typedCode = code->get_text();
    }
    // Another ask may have started during the wait and stored its own dialog here, which must not
    // be cleared.
    if (m_showing == shown) {
        m_showing = nullptr;
    }
    // Comes after the widgets are read; the dialog itself is destroyed when the coroutine returns.
    dialog->hide();
    co_return answer;
}

Task<std::optional<std::string>> GtkFilePicker::pickImage(std::string title) {
    Gtk::Window* parent = m_parent ? m_parent() : nullptr;
    auto chooser = Gtk::FileChooserNative::create(title, Gtk::FileChooser::Action::OPEN);
    if (parent) {
        chooser->set_transient_for(*parent);
    }
    chooser->set_modal(true);
    chooser->set_select_multiple(false);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("PNG, JPEG");
    filter->add_mime_type("image/png");
    filter->add_mime_type("image/jpeg");
    chooser->add_filter(filter);
    chooser->show();
    // GTK does not keep a native chooser alive by itself, so the reference in the coroutine's
    // frame must last until the response. The slot needs just the plain pointer.
    auto* native = chooser.get();
    int response = co_await AwaitResponse(
        [native](sigc::slot<void(int)> slot) { return native->signal_response().connect(slot); });
    // GTK's own dialog, shown when no portal answers, is still laid out in
    // the main-loop turn that hid it: freed within that turn, a later layout
    // reaches the freed window (GTK 4.8). It goes once the turn is over.
    Glib::signal_idle().connect_once([chooser] {});
    // Cancelling or closing the chooser ends here, with no path.
    if (response != Gtk::ResponseType::ACCEPT) {
        co_return std::nullopt;
    }
    auto file = chooser->get_file();
    if (!file) {
        co_return std::nullopt;
    }
    auto path = file->get_path();
    if (path.empty()) {
        co_return std::nullopt; // not a local file
    }
    co_return path;
}

} // namespace aurelune::remote
