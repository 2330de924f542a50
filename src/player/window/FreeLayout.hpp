#pragma once
// A container whose children sit at frames its owner gives, whatever their
// own size requests (a frame may reach past the container's edges, and
// the container may clip them). The live preview lays out its parts so.

#include "player/window/LivePreviewLayout.hpp"

#include <gtkmm/widget.h>

#include <vector>

namespace aurelune {

class FreeLayout : public Gtk::Widget {
public:
    FreeLayout();
    ~FreeLayout() override;

    // Adds a child above the others (or below them) at an empty frame.
    void add(Gtk::Widget& child);
    void addBelow(Gtk::Widget& child);
    void remove(Gtk::Widget& child);
    void setFrame(Gtk::Widget& child, const PreviewRect& frame);
    std::optional<PreviewRect> frameOf(const Gtk::Widget& child) const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Placed {
        Gtk::Widget* child;
        PreviewRect frame;
    };
    std::vector<Placed> m_children;
};

} // namespace aurelune
