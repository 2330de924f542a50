/*
 * Keeps a list of children with the frame given to each and hands those frames to GTK at
 * allocation. A child starts at an empty frame and takes up room only after setFrame, which queues
 * the allocation that applies it. The list runs in the same order as GTK's own children, from the
 * lowest drawn to the highest.
 */
#include "player/window/FreeLayout.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace aurelune {

FreeLayout::FreeLayout() : Glib::ObjectBase("AureluneFreeLayout") {}

// GTK wants a widget's children unparented before the widget itself goes, so those still listed
// are released here.
FreeLayout::~FreeLayout() {
    for (auto& placed : m_children) {
        placed.child->unparent();
    }
}

void FreeLayout::add(Gtk::Widget& child) {
    // Last child: drawn above the others.
    gtk_widget_insert_before(child.gobj(), gobj(), nullptr);
    m_children.push_back({&child, {}});
}

void FreeLayout::addBelow(Gtk::Widget& child) {
    gtk_widget_insert_after(child.gobj(), gobj(), nullptr);
    // Put first in the list too, so that it matches the sibling order just set.
    m_children.insert(m_children.begin(), {&child, {}});
}

void FreeLayout::remove(Gtk::Widget& child) {
    auto found = std::find_if(m_children.begin(), m_children.end(),
                              [&](const Placed& placed) { return placed.child == &child; });
    // A widget that is not listed is left alone, so removing it twice does no harm.
    if (found == m_children.end()) {
        return;
    }
    m_children.erase(found);
    child.unparent();
}

void FreeLayout::setFrame(Gtk::Widget& child, const PreviewRect& frame) {
    for (auto& placed : m_children) {
        // An unchanged frame queues nothing, so an owner may set the same frames again and again
        // without causing new layouts.
        if (placed.child == &child && !(placed.frame == frame)) {
            placed.frame = frame;
            queue_allocate();
        }
    }
}

std::optional<PreviewRect> FreeLayout::frameOf(const Gtk::Widget& child) const {
    for (const auto& placed : m_children) {
        if (placed.child == &child) {
            return placed.frame;
        }
    }
    return std::nullopt;
}

Gtk::SizeRequestMode FreeLayout::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FreeLayout::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    // Sized by its owner, never by its children.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void FreeLayout::size_allocate_vfunc(int, int, int) {
    for (const auto& placed : m_children) {
        if (!placed.child->get_visible()) {
            continue;
        }
        // GTK wants every child measured before it is allocated.
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        placed.child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural,
                              minimumBaseline, naturalBaseline);
        // Position and size are rounded separately, halves away from zero: x 10.5 becomes 11 and
        // -3.5 becomes -4. A negative size becomes 0, while a negative position is kept, which
        // lets a child start outside the container.
        const auto& f = placed.frame;
        Gtk::Allocation allocation(static_cast<int>(std::lround(f.x)),
                                   static_cast<int>(std::lround(f.y)),
                                   std::max(0, static_cast<int>(std::lround(f.width))),
                                   std::max(0, static_cast<int>(std::lround(f.height))));
        placed.child->size_allocate(allocation, -1);
    }
}

} // namespace aurelune
