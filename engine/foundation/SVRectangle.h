// A rectangle by its edges: x1 left, y1 top, x2 right, y2 bottom. For crops the values are
// the fractions cut away at each side; for display boxes, edges in inches.
#pragma once

namespace svtrengine {

template <typename T>
class SVRectangle {
public:
    SVRectangle() : m_x1(0), m_y1(0), m_x2(0), m_y2(0) {}
    SVRectangle(T x1, T y1, T x2, T y2) : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}
    SVRectangle(const SVRectangle&) = default;
    SVRectangle& operator=(const SVRectangle&) = default;
    virtual ~SVRectangle() {}

    T x1() const { return m_x1; }
    T y1() const { return m_y1; }
    T x2() const { return m_x2; }
    T y2() const { return m_y2; }
    void x1(T v) { m_x1 = v; }
    void y1(T v) { m_y1 = v; }
    void x2(T v) { m_x2 = v; }
    void y2(T v) { m_y2 = v; }

    T width() const { return m_x2 - m_x1; }
    T height() const { return m_y2 - m_y1; }
    void width(T w) { m_x2 = m_x1 + w; }
    void height(T h) { m_y2 = m_y1 + h; }

    // Marks the absence of a crop or target (all four edges 0); not an area test.
    bool empty() const { return m_x1 == 0 && m_x2 == 0 && m_y1 == 0 && m_y2 == 0; }

private:
    T m_x1;
    T m_y1;
    T m_x2;
    T m_y2;
};

} // namespace svtrengine
