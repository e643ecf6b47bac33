/*
 * Implements the typed attribute record. Each factory builds its attribute through OfType and
 * fills the one field that belongs to its type, and WriteFile and LoadFile map those fields to
 * document keys. Writing picks the keys by the attribute's type, but reading accepts every known
 * key whatever type was read, so the type number and the fields are read independently. An image
 * is owned by its attribute and nested as a PixelBuffer structure. A point list is nested as a
 * GeoCoordinateList with one "Point" line per coordinate.
 */
#include "GraphicObjectAttribute.h"

#include "NumberText.h"
#include "PixelBuffer.h"
#include "TesselFileWriter.h"

GraphicObjectAttribute::GraphicObjectAttribute() = default;

GraphicObjectAttribute::GraphicObjectAttribute(TesselFileWriter* writer)
{
    LoadFile(writer);
}

GraphicObjectAttribute::~GraphicObjectAttribute()
{
    // The attribute owns its image, and copying is deleted, so an image handed to
    // GraphicAttributeImage must not be deleted anywhere else.
    delete m_p_Image;
}

GraphicObjectAttribute* GraphicObjectAttribute::OfType(int type)
{
    // The new attribute is returned as a raw pointer that the caller owns.
    GraphicObjectAttribute* attribute = new GraphicObjectAttribute();
    attribute->m_i_AttributeType = type;
    return attribute;
}

GraphicObjectAttribute* GraphicObjectAttribute::GraphicAttributeColor(unsigned int color)
{
    GraphicObjectAttribute* attribute = OfType(GraphicAttributeTypeColor);
    attribute->m_ui_Color = color;
    return attribute;
}

GraphicObjectAttribute* GraphicObjectAttribute::GraphicAttributeStartpoint(GeoCoordinate point)
{
    GraphicObjectAttribute* attribute = OfType(GraphicAttributeTypeStartpoint);
    attribute->m_gc_Point = point;
    return attribute;
}

GraphicObjectAttribute* GraphicObjectAttribute::GraphicAttributeEndpoint(GeoCoordinate point)
{
    GraphicObjectAttribute* attribute = OfType(GraphicAttributeTypeEndpoint);
    attribute->m_gc_Point = point;
    return attribute;
}

GraphicObjectAttribute* GraphicObjectAttribute::GraphicAttributeImage(PixelBuffer* image)
{
    GraphicObjectAttribute* attribute = OfType(GraphicAttributeTypeImage);
    attribute->m_p_Image = image;
    return attribute;
}

GraphicObjectAttribute* GraphicObjectAttribute::GraphicAttributeRotationAngel(double angle)
{
    GraphicObjectAttribute* attribute = OfType(GraphicAttributeTypeRotationAngle);
    attribute->m_d_RotationAngle = angle;
    return attribute;
}

int GraphicObjectAttribute::WriteFile(TesselFileWriter* writer, QString name)
{
    // The structure is written whole in any case; the result says whether
    // everything in it, an image's pixels above all, reached the document.
    int result = writer->StartStructure(name, "GraphicObjectAttribute") == 0 ? 0 : -1;
    // The type is written first, then only its own field; an unknown type writes the type alone.
    writer->AddValue("AttributeType", m_i_AttributeType);
    switch (m_i_AttributeType) {
    case GraphicAttributeTypeColor:
        // The colour is written as a signed int, and LoadFile casts it back to unsigned.
        writer->AddValue("Color", (int)m_ui_Color);
        break;
    case GraphicAttributeTypeStartpoint:
    case GraphicAttributeTypeEndpoint:
        writer->AddValue("Coordinate.X", (double)m_gc_Point.GetX());
        writer->AddValue("Coordinate.Y", (double)m_gc_Point.GetY());
        break;
    case GraphicAttributeTypeImage:
        // A missing image writes nothing and is not counted as an error.
        if (m_p_Image && m_p_Image->WriteFile(writer, "Image") != 0)
            result = -1;
        break;
    case GraphicAttributeTypeRotationAngle:
        writer->AddValue("RotationAngle", m_d_RotationAngle);
        break;
    // Both flag types share m_i_Flag, so one attribute carries only one of them.
    case GraphicAttributeTypeAllowsLineEndMovement:
        writer->AddValue("AllowsLineEndMovement", m_i_Flag);
        break;
    case GraphicAttributeTypePointList:
        if (WritePointList(writer) != 0)
            result = -1;
        break;
    case GraphicAttributeTypeClosedFigure:
        writer->AddValue("ClosedFigure", m_i_Flag);
        break;
    default:
        break;
    }
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int GraphicObjectAttribute::LoadFile(TesselFileWriter* writer)
{
    writer->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "AttributeType")
                m_i_AttributeType = NumberText::ToInt(value);
            else if (key == "Color")
                m_ui_Color = (unsigned int)NumberText::ToInt(value);
            else if (key == "Coordinate.X")
                m_gc_Point.SetX((float)NumberText::ToDouble(value));
            else if (key == "Coordinate.Y")
                m_gc_Point.SetY((float)NumberText::ToDouble(value));
            else if (key == "RotationAngle")
                m_d_RotationAngle = NumberText::ToDouble(value);
            else if (key == "AllowsLineEndMovement" || key == "ClosedFigure")
                m_i_Flag = NumberText::ToInt(value);
        },
        [&](const QString& key, const QString& type) {
            // Other nested structures are declined.
            if (key == "Image" && type == "PixelBuffer") {
                // A second image replaces the first; one that failed to read is dropped.
                delete m_p_Image;
                m_p_Image = new PixelBuffer(writer);
                // An image that is invalid or has zero width or height leaves no image behind, yet
                // the structure still counts as consumed.
                if (!m_p_Image->IsValid() || m_p_Image->GetWidth() <= 0 || m_p_Image->GetHeight() <= 0) {
                    delete m_p_Image;
                    m_p_Image = nullptr;
                }
                return true;
            }
            if (key == "PointList" && type == "GeoCoordinateList") {
                LoadPointList(writer);
                return true;
            }
            return false;
        });
    return 0;
}

int GraphicObjectAttribute::WritePointList(TesselFileWriter* writer)
{
    int result = writer->StartStructure("PointList", "GeoCoordinateList") == 0 ? 0 : -1;
    // The count is written but not used on reading, where every Point line is taken.
    writer->AddValue("NumberOfPoints", m_gcl_PointList.GetCount());
    for (int i = 0; i < m_gcl_PointList.GetCount(); i++) {
        GeoCoordinate point = m_gcl_PointList.Get(i);
        // Each point is written as x and y joined by a single comma.
        writer->AddValue("Point", NumberText::FromDouble(point.GetX()) + "," + NumberText::FromDouble(point.GetY()));
    }
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

int GraphicObjectAttribute::LoadPointList(TesselFileWriter* writer)
{
    // The existing points are cleared first, so reading replaces the list instead of extending it.
    m_gcl_PointList.Clean();
    writer->ReadStructure([&](const QString& key, const QString& value) {
        if (key != "Point")
            return;
        // "3.5,2" gives (3.5, 2); a value without a comma such as "3" gives (3, 0).
        int comma = value.indexOf(',');
        float x = (float)NumberText::ToDouble(comma < 0 ? value : value.left(comma));
        float y = comma < 0 ? 0.0f : (float)NumberText::ToDouble(value.mid(comma + 1));
        m_gcl_PointList.AddElement(GeoCoordinate(x, y));
    });
    // Reading always reports success, even for values that could not be parsed.
    return 0;
}
