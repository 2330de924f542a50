#include "player/window/WidthClamp.hpp"

#include <algorithm>

namespace aurelune {

WidthClamp::WidthClamp(int maximumWidth)
    : Glib::ObjectBase("AureluneWidthClamp"), m_maximum(maximumWidth) {
    // A managed clamp is disposed before its C++ side goes, and GTK wants
    // no child left by then.
    signal_destroy().connect([this] { removeChild(); });
}

WidthClamp::~WidthClamp() {
    if (gobj()) {
        removeChild();
    }
}

void WidthClamp::setChild(Gtk::Widget& child) {
    removeChild();
    child.set_parent(*this);
}

void WidthClamp::removeChild() {
    // A child held by value in a subclass has already left on its own.
    if (auto* current = get_first_child()) {
        current->unparent();
    }
}

Gtk::SizeRequestMode WidthClamp::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int WidthClamp::childWidth(const Gtk::Widget& child, int available) const {
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    const int wanted = available < 0 ? natural : available;
    // Never below what the child needs: GTK refuses smaller allocations.
    return std::max(minimum, std::min(wanted, m_maximum));
}

void WidthClamp::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                               int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    const auto* current = get_first_child();
    if (!current || !current->should_layout()) {
        return;
    }
    int ignored = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        current->measure(orientation, forSize, minimum, natural, ignored, ignored);
        natural = std::max(minimum, std::min(natural, m_maximum));
        return;
    }
    current->measure(orientation, childWidth(*current, forSize), minimum, natural, ignored,
                     ignored);
}

void WidthClamp::size_allocate_vfunc(int width, int height, int) {
    auto* current = get_first_child();
    if (!current || !current->should_layout()) {
        return;
    }
    const int childWide = childWidth(*current, width);
    const int x = std::max(0, (width - childWide) / 2);
    current->size_allocate(Gtk::Allocation(x, 0, childWide, height), -1);
}

} // namespace aurelune
