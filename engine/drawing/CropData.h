// The crop of one shape that shows a picture: the fractions of the picture cut away at each
// edge (0 cuts nothing), and the shape's property table, to which a changed crop is written.
#pragma once

namespace svtrengine {

class Properties;

class CropData {
public:
    CropData(double left, double top, double right, double bottom, Properties* properties);
    virtual ~CropData();
    CropData(const CropData&) = default;
    CropData& operator=(const CropData&) = default;

    double left() const { return m_left; }
    void left(double value) { m_left = value; }
    double top() const { return m_top; }
    void top(double value) { m_top = value; }
    double right() const { return m_right; }
    void right(double value) { m_right = value; }
    double bottom() const { return m_bottom; }
    void bottom(double value) { m_bottom = value; }

    // Each edge below 1.0 (a value that is not a number is not below).
    bool isVisible() const;
    // Writes the four values to the property table, when there is one.
    void crop();

private:
    double m_bottom;
    double m_left;
    Properties* m_properties;
    double m_right;
    double m_top;
};

} // namespace svtrengine
