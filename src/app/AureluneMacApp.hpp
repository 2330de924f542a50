#pragma once
// The application object: menus, the delegate, and the signals that end the
// app in order. GTK's option parser never sees the command line: the delegate
// reads the check switches itself.

#include "app/MacDelegate.hpp"

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

namespace aurelune {

class AureluneMacApp : public Gtk::Application {
public:
    static Glib::RefPtr<AureluneMacApp> create(MacDelegate::Options options);
    // The program entry: builds the app from argv and runs it.
    static int runMain(int argc, char** argv);

    ~AureluneMacApp() override;

    MacDelegate* delegate() { return m_delegate.get(); }

protected:
    explicit AureluneMacApp(MacDelegate::Options options);
    void on_startup() override;
    void on_activate() override;

private:
    void installMenus();
    static gboolean terminationSignalCb(gpointer self);

    MacDelegate::Options m_options;
    std::unique_ptr<MacDelegate> m_delegate;
    std::vector<guint> m_signalSources;
};

} // namespace aurelune
