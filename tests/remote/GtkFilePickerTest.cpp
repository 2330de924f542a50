// The photo choice of the QR pairing on GTK's own file chooser: with no
// desktop portal on the test bus, GTK shows its built-in dialog, which the
// test drives as a user would.

#include "remote/GtkPrompter.hpp"

#include "support/GtkTest.hpp"
#include "support/MainLoop.hpp"
#include "support/QrImages.hpp"
#include "support/TaskOutcome.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace aurelune::remote {
namespace {

using testing::runUntil;

// The file chooser dialog now on screen, if any.
GtkWidget* shownFileChooser() {
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWidget* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window)) {
            found = window;
        }
        g_object_unref(window);
    }
    return found;
}

class GtkFilePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGtk();
        window = std::make_unique<Gtk::Window>();
        window->show();
        photo = (folder / "qr.png").string();
        testing::saveQrPicture({{"aurelune:{\"v\":1}"}}, photo);
    }

    // Starts a choice and waits for its dialog.
    GtkWidget* startChoice() {
        outcome = testing::startTask(picker.pickImage("Choisissez une photo du QR code"));
        GtkWidget* dialog = nullptr;
        EXPECT_TRUE(runUntil([&] { return (dialog = shownFileChooser()) != nullptr; }, 10))
            << "GTK's own file chooser is shown";
        return dialog;
    }

    testing::TempDir folder;
    std::string photo;
    std::unique_ptr<Gtk::Window> window;
    GtkFilePicker picker{[this] { return window.get(); }};
    std::shared_ptr<testing::TaskOutcome<std::optional<std::string>>> outcome;
};

TEST_F(GtkFilePickerTest, AsksForOneImageOverTheMainWindow) {
    GtkWidget* dialog = startChoice();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Choisissez une photo du QR code");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window->gobj());
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "PNG, JPEG");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(runUntil([&] { return outcome->done; }, 10));
    EXPECT_TRUE(runUntil([] { return shownFileChooser() == nullptr; }, 10));
}

TEST_F(GtkFilePickerTest, GivesTheChosenFileOrNothing) {
    struct Row {
        const char* name;
        bool choose;       // select the photo in the dialog first
        int response;
        bool givesPhoto;
    };
    const Row rows[] = {
        // Two choosers in a row left without a choice, as a user who looks
        // twice before taking the photo.
        {"ClosedWithNothingChosen", false, GTK_RESPONSE_DELETE_EVENT, false},
        {"CancelledWithNothingChosen", false, GTK_RESPONSE_CANCEL, false},
        {"Opened", true, GTK_RESPONSE_ACCEPT, true},
        {"Cancelled", true, GTK_RESPONSE_CANCEL, false},
        {"WindowClosed", true, GTK_RESPONSE_DELETE_EVENT, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GtkWidget* dialog = startChoice();
        ASSERT_NE(dialog, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        if (row.choose) {
            GFile* file = g_file_new_for_path(photo.c_str());
            ASSERT_TRUE(gtk_file_chooser_set_file(chooser, file, nullptr));
            g_object_unref(file);
            // The folder loads asynchronously; the file is selected once it has.
            ASSERT_TRUE(runUntil(
                [&] {
                    GFile* chosen = gtk_file_chooser_get_file(chooser);
                    bool selected = chosen && g_file_peek_path(chosen) == photo;
                    g_clear_object(&chosen);
                    return selected;
                },
                10));
        }
        gtk_dialog_response(GTK_DIALOG(dialog), row.response);
        ASSERT_TRUE(runUntil([&] { return outcome->done; }, 10));
        ASSERT_TRUE(outcome->value);
        if (row.givesPhoto) {
            EXPECT_EQ(*outcome->value, photo);
        } else {
            EXPECT_EQ(*outcome->value, std::nullopt);
        }
        EXPECT_TRUE(runUntil([] { return shownFileChooser() == nullptr; }, 10))
            << "the dialog goes once answered";
    }
}

} // namespace
} // namespace aurelune::remote
