#pragma once
// Holds one child and gives it at most a maximum width, centred in whatever
// width the clamp gets: long texts inside wrap instead of widening the card,
// and a narrower space shrinks it down to the child's minimum. Heights are
// measured for the width the child will really get.

#include <gtkmm/widget.h>

namespace aurelune {

class WidthClamp : public Gtk::Widget {
public:
    explicit WidthClamp(int maximumWidth);
    ~WidthClamp() override;
    WidthClamp(const WidthClamp&) = delete;
    WidthClamp& operator=(const WidthClamp&) = delete;

    // Replaces the child; a managed child then belongs to the clamp.
    void setChild(Gtk::Widget& child);
    Gtk::Widget* child() { return get_first_child(); }
    int maximumWidth() const { return m_maximum; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    // The width the child gets out of `available` (-1: as much as it likes).
    int childWidth(const Gtk::Widget& child, int available) const;
    void removeChild();

    int m_maximum;
};

} // namespace aurelune
