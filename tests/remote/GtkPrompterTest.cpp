/*
 * Drives the real dialogs of GtkPrompter on a GTK main loop and checks the answer each one gives.
 * A test starts ask() as a task, runs the loop until showing() returns the dialog, finds the
 * widgets in its tree with findAll, acts on them, then runs the loop again until the task is done.
 * The outcome may be read only after that second wait.
 */
#include "remote/GtkPrompter.hpp"

#include "support/GtkTest.hpp"
#include "support/MainLoop.hpp"
#include "support/TaskOutcome.hpp"

#include <gtest/gtest.h>

namespace aurelune::remote {
namespace {

// Walks the tree depth first, parent before children, and counts the root itself when it matches.
// The pointers are borrowed from the tree and hold only while the dialog lives.
template <typename W> std::vector<W*> findAll(Gtk::Widget& root) {
    std::vector<W*> found;
    if (auto* match = dynamic_cast<W*>(&root)) {
        found.push_back(match);
    }
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        auto below = findAll<W>(*child);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

class GtkPrompterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTK has to be initialised before the first window is made.
        testing::ensureGtk();
        window = std::make_unique<Gtk::Window>();
        window->show();
    }
    std::unique_ptr<Gtk::Window> window;
    // The prompter is built before SetUp runs, when `window` is still empty; the lambda reads the
    // member at the time of the call, so it finds the window made later.
    GtkPrompter prompter{[this] { return window.get(); }};
};

TEST_F(GtkPrompterTest, ThePairingDialogTakesATypedCodeAndReturnChoosesTheFirstButton) {
    Prompt prompt;
    prompt.message = "Associer une TV avec un code";
    // Tags and a percent sign would show up changed if the text went through markup or a format
    // string.
    prompt.informative = "<b>pas du balisage</b> %s";
    prompt.accessory = Prompt::Accessory::Pairing;
    // Two equal names, so that only the index can tell which television was picked.
    prompt.choices = {"Salon", "Salon", "Bureau"};
    prompt.buttons = {"Associer", "Actualiser les TV", "Utiliser une photo du QR code", "Annuler"};
    auto outcome = testing::startTask(prompter.ask(prompt));
    // Waits for visibility too, because the focus is checked below.
    ASSERT_TRUE(testing::runUntil(
        [&] { return prompter.showing() && prompter.showing()->get_visible(); }, 10));
    auto* dialog = prompter.showing();
    EXPECT_TRUE(dialog->get_modal());
    EXPECT_EQ(dialog->get_transient_for(), window.get());
    auto dropDowns = findAll<Gtk::DropDown>(*dialog);
    auto entries = findAll<Gtk::Entry>(*dialog);
    // Keeps only the code field, told apart by its placeholder, whatever other entries the tree
    // holds.
    std::erase_if(entries,
                  [](Gtk::Entry* e) { return e->get_placeholder_text() != "ABCD-EFGH-JKLM"; });
    ASSERT_EQ(dropDowns.size(), 1u);
    ASSERT_EQ(entries.size(), 1u) << "one code field";
    // In GTK 4 an entry hands the focus to its inner text widget, so a descendant of the field
    // counts as well.
    auto* focus = dialog->get_focus();
    EXPECT_TRUE(focus && (focus == entries[0] || focus->is_ancestor(*entries[0])))
        << "the code field has the focus";
    EXPECT_EQ(dropDowns[0]->get_model()->get_n_items(), 3u);
    EXPECT_EQ(entries[0]->get_placeholder_text(), "ABCD-EFGH-JKLM");
    auto labels = findAll<Gtk::Label>(*dialog);
    bool plain = std::any_of(labels.begin(), labels.end(), [](Gtk::Label* label) {
        return label->get_text() == "<b>pas du balisage</b> %s" && !label->get_use_markup();
    });
    EXPECT_TRUE(plain) << "outside text shows as it is";
    dropDowns[0]->set_selected(1);
    entries[0]->set_text("abcd efgh-jklm");
    // Return in the code field: its text part activates the dialog's default.
    auto texts = findAll<Gtk::Text>(*entries[0]);
    ASSERT_EQ(texts.size(), 1u);
    g_signal_emit_by_name(texts[0]->gobj(), "activate");
    ASSERT_TRUE(testing::runUntil([&] { return outcome->done; }, 10));
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->button, "Associer");
    EXPECT_EQ(outcome->value->choice, 1u);
    // The code comes back as typed, with its spaces, hyphen and lower case.
    EXPECT_EQ(outcome->value->typedCode, "abcd efgh-jklm");
}

TEST_F(GtkPrompterTest, ClosingTheDialogAnswersNoButton) {
    Prompt prompt;
    prompt.message = "Regarder sur la TV";
    // No buttons are set here, yet the dialog is expected to offer an OK button.
    prompt.informative = "Associez à nouveau cette télévision.";
    auto outcome = testing::startTask(prompter.ask(prompt));
    ASSERT_TRUE(testing::runUntil([&] { return prompter.showing() != nullptr; }, 10));
    auto buttons = findAll<Gtk::Button>(*prompter.showing());
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(),
                            [](Gtk::Button* b) { return b->get_label() == "OK"; }));
    // DELETE_EVENT is the response GTK gives when a dialog's window is closed; it must end the
    // task with an empty button name.
    prompter.showing()->response(Gtk::ResponseType::DELETE_EVENT);
    ASSERT_TRUE(testing::runUntil([&] { return outcome->done; }, 10));
    EXPECT_EQ(outcome->value->button, "");
}

} // namespace
} // namespace aurelune::remote
