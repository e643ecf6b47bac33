/*
 * Gives a window's tool panels non-default state in two stages. First, WriteSettings puts a
 * MainFrame section with panel settings and three figures into a scratch document, which the
 * window reads through LoadFile. Then motives, rotation lines, blend points, red-eye ellipses and
 * curve offsets go straight into the panels found through GetPanel. A failure before the panels
 * are touched returns a message, and an empty string means every step ran.
 */
#include "WindowWithState.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <utility>

#include "BlendBox.h"
#include "CorrectionBox.h"
#include "FileLoader.h"
#include "GeoCoordinate.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMainEvent.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectSpline.h"
#include "MainFrame.h"
#include "MotiveBox.h"
#include "NamedControl.h"
#include "PixelBuffer.h"
#include "QUCorrectionCurve.h"
#include "RedEyeBox.h"
#include "RotationBox.h"
#include "TesselFileWriter.h"

namespace {

// A small picture with some structure, for the motives.
PixelBuffer* Picture(int width, int height)
{
    // Red rises with x and green with y across 0 to 255, while blue from x ^ y adds inner
    // structure. With width 4, x = 3 gives red 3 * 255 / 4 = 191.
    PixelBuffer* image = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image->Set(x, y, MakePixel(x * 255 / width, y * 255 / height, (x ^ y) * 16 & 255));
    return image;
}

// Adds the points in order, then sets whether the figure closes. It returns the same figure, so
// the caller can write it in one expression.
GraphicObjectMultipoint* Figure(GraphicObjectMultipoint* figure, std::initializer_list<GeoCoordinate> points,
                                bool closed)
{
    for (const GeoCoordinate& point : points)
        figure->AddCoordinate(point);
    figure->SetClosedFigure(closed);
    return figure;
}

// The panels' settings as a window section, written to a document.
bool WriteSettings(const QString& path)
{
    TesselFileWriter w;
    if (w.OpenForWrite(path) != 0)
        return false;
    // Structures open and close in pairs. GridBox through CorrectionBox each close at once, while
    // PolygonList sits inside GraphikBox, and the three final FinishStructure calls close
    // PolygonList, GraphikBox and MainFrame.
    w.StartStructure("MainFrame", "MainFrame");
    w.StartStructure("GridBox", "GridBox");
    w.AddValue("GridColor", 0x3366CC);
    w.AddValue("Width", 16);
    w.AddValue("Height", 12);
    w.AddValue("OffsetX", 3);
    w.AddValue("OffsetY", 5);
    w.AddValue("Visible", true);
    w.FinishStructure();
    w.StartStructure("FilterBox", "FilterBox");
    w.AddValue("FilterWidth", 5);
    w.AddValue("NearDistance", 40);
    w.AddValue("NearEnabled", true);
    w.AddValue("OnlyOneColorActive", true);
    w.AddValue("OnlyOneColorDistance", 25);
    w.AddValue("OnlyOneColor", 0x80FF20);
    w.FinishStructure();
    w.StartStructure("EffectBox", "EffectBox");
    w.AddValue("ComicPreBoost", true);
    w.AddValue("ComicAlgorithmus", 1);
    w.AddValue("ComicLineDectection", 3);
    w.AddValue("ComicLineDectectionEnabed", true);
    w.AddValue("MosaicElementSize", 9);
    w.AddValue("MosaicForm", 2);
    w.AddValue("MosaicVarySize", true);
    w.AddValue("MosaicShineFactor", 30);
    w.AddValue("ReduceNumberColors", 12);
    w.AddValue("ReduceLeastDifference", 7);
    w.AddValue("BlackWhiteFromColor", 0x102030);
    w.AddValue("BlackWhiteToColor", 0xE0D0C0);
    w.AddValue("BlackWhiteCorrection", true);
    w.FinishStructure();
    w.StartStructure("RedEyeBox", "RedEyeBox");
    w.AddValue("DarkeningValue", 60);
    w.FinishStructure();
    w.StartStructure("CorrectionBox", "CorrectionBox");
    w.AddValue("CurrentMode", 0);
    w.FinishStructure();
    w.StartStructure("GraphikBox", "GraphikBox");
    w.AddValue("LineWidth", 4);
    w.AddValue("DrawInner", true);
    w.AddValue("TransparencyOn", true);
    w.AddValue("TransparencyFactor", 35);
    w.StartStructure("PolygonList", "PolygonList");
    // The count announces the three figures written below, so changing the figures means changing
    // it too.
    w.AddValue("NumberOfObjects", 3);
    GraphicObjectPolygon open, closed;
    GraphicObjectSpline spline;
    Figure(&open, {{2, 3}, {20, 4}, {14, 18}}, false)->WriteFile(&w, "Polygon");
    Figure(&closed, {{30, 30}, {45, 32}, {50, 48}, {28, 44}}, true)->WriteFile(&w, "Polygon");
    Figure(&spline, {{5, 40}, {15, 25}, {25, 45}, {35, 28}, {40, 38}}, false)->WriteFile(&w, "Spline");
    w.FinishStructure();
    w.FinishStructure();
    w.FinishStructure();
    // A failed close is reported as a failed write, as is a failed open above.
    return w.Close() == 0;
}

template <class Panel> Panel* PanelOf(MainFrame* window, PanelFactory::PanelKind kind)
{
    // Null both when the window has no panel of that kind and when the panel is not of class
    // Panel.
    return qobject_cast<Panel*>(window->GetPanel(kind));
}

} // namespace

QString GiveEveryPanelState(MainFrame* window)
{
    // The directory and the document are removed when the function returns, after the reader has
    // been closed.
    QTemporaryDir scratch;
    const QString settings = scratch.filePath("settings.tessel");
    if (!scratch.isValid() || !WriteSettings(settings))
        return "cannot write the panel settings";
    TesselFileWriter reader;
    QString key, value;
    bool start = false, end = false;
    // The window reads its section from just after the section's first line.
    if (reader.OpenForRead(settings) != 0 || reader.GetValue(key, value, start, end) != 0 || !start
        || window->LoadFile(&reader) != 0)
        return "cannot read the panel settings back";
    reader.Close();

    MotiveBox* motive = PanelOf<MotiveBox>(window, PanelFactory::MotivePanel);
    RotationBox* rotation = PanelOf<RotationBox>(window, PanelFactory::RotationPanel);
    BlendBox* blend = PanelOf<BlendBox>(window, PanelFactory::BlendPanel);
    RedEyeBox* redEye = PanelOf<RedEyeBox>(window, PanelFactory::RedEyePanel);
    CorrectionBox* correction = PanelOf<CorrectionBox>(window, PanelFactory::CorrectionPanel);
    // All five panels are checked before any is used, so a missing one stops the seeding before
    // any panel is changed.
    if (!motive || !rotation || !blend || !redEye || !correction)
        return "a panel of the window is missing";

    motive->AddImageToWorkArea(Picture(4, 3), 6, 7);
    motive->AddImageToWorkArea(Picture(2, 5), 20, 1);

    // The lines are moved only when the panel has both; otherwise the rotation state is left as it
    // is.
    if (rotation->GetFirstLine() && rotation->GetSecondLine()) {
        rotation->GetFirstLine()->SetPosition(3, 4, 60, 15);
        rotation->GetSecondLine()->SetPosition(8, 50, 19, 2);
    }

    const std::pair<GeoCoordinate, unsigned int> blendPoints[] = {
        {{4, 4}, 0xFF0000}, {{40, 6}, 0x00FF00}, {{22, 35}, 0x0000FF}, {{10, 28}, 0xFFFF80}};
    // Each colour is set on its own point before the point goes onto the blend layer.
    for (const auto& [at, color] : blendPoints) {
        auto* point = new GraphicObjectPoint(at.GetX(), at.GetY());
        point->SetColor(color);
        blend->GetLayer()->AddObject(point);
    }

    redEye->GetLayer()->AddObject(new GraphicObjectEllipse(10, 12, 16, 17));
    redEye->GetLayer()->AddObject(new GraphicObjectEllipse(30, 12, 37, 18));

    int bend = 0;
    // bend grows by 9 per curve, so the lightness curve's gamma point moves by 9 and the blue
    // one's by 36. A point of the red curve moves by 18 / 3 = 6 and 18 / 2 = 9.
    for (const char* name : {"LightnessCurve", "RedCurve", "GreenCurve", "BlueCurve"}) {
        QUCorrectionCurve* curve = Named<QUCorrectionCurve>(correction, name);
        bend += 9;
        if (curve->GetGammaPoint())
            curve->GetGammaPoint()->MoveOffset(float(bend), float(-bend));
        for (int i = 0; i < curve->GetPointCount(); ++i) {
            if (!curve->GetPoint(i))
                continue;
            curve->GetPoint(i)->MoveOffset(float(bend / 3), float(bend / 2));
            // As after a drag: the curve's segments follow the point.
            GraphicObjectMainEvent moved;
            // Only the object is set; the curve learns from it which point has moved.
            moved.m_p_Object = curve->GetPoint(i);
            curve->GraphicObjektCallback(&moved);
        }
    }
    return QString();
}
