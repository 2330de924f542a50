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
    // Single: one instance per session; a later launch raises its window.
    // Own: an instance of its own (self-checks, tests that run side by side).
    enum class Instance { Own, Single };

    static Glib::RefPtr<AureluneMacApp> create(MacDelegate::Options options,
                                               Instance instance = Instance::Own);
    // The program entry: builds the app from argv and runs it.
    static int runMain(int argc, char** argv);

    ~AureluneMacApp() override;

    MacDelegate* delegate() { return m_delegate.get(); }

protected:
    AureluneMacApp(MacDelegate::Options options, Instance instance);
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
