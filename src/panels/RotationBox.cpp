/*
 * Turn, mirror and line-based correction panel for one window's image. Quarter turns and mirrors
 * change the shared pixel buffer in place. A free angle, a line-based turn or a keystone
 * correction produces a new buffer that TakeNewImage puts in the frame. Every change ends in an
 * "ImageChanged" message. The two correction lines sit on a hidden object layer; line mode lends
 * that layer the view's object input through ObjectLayerInput, and the input's end turns the mode
 * off again. The lines are refitted when the image size changes and are saved and restored with
 * the window's documents.
 */
#include "RotationBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "Callback.h"
#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "ImageFrame.h"
#include "ImageOperationSupport.h"
#include "MessageServer.h"
#include "PanelControls.h"
#include "ObjectLayerInput.h"
#include "PixelBuffer.h"
#include "PixelBufferDistortion.h"
#include "QUIconButton.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"
#include "RectRegion.h"
#include "SectionTable.h"
#include "TesselFileWriter.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;
constexpr double ThreeHalfPi = 4.71238898038469;
constexpr double TwoPi = 6.283185307179586;
constexpr unsigned int LineColor = 0x5555FF;
const char* const RotationLayerName = "Rotation-Line";

// The ends can be dragged, so the user can lay the line along an edge of the picture.
GraphicObjectLine* NewLine(float x1, float y1, float x2, float y2)
{
    GraphicObjectLine* line = new GraphicObjectLine(x1, y1, x2, y2);
    line->SetColor(LineColor);
    line->SetAllowsLineEndMovement(true);
    return line;
}

// Far beyond any image, yet small enough for every pixel computation the
// view and the line operations make from a line's ends.
constexpr float FarCoordinate = 1.0e6f;

// Both coordinates must lie within FarCoordinate of zero; a NaN coordinate fails too, since every
// comparison with NaN is false.
bool IsUsablePoint(GeoCoordinate p)
{
    return std::fabs(p.GetX()) <= FarCoordinate && std::fabs(p.GetY()) <= FarCoordinate;
}

} // namespace

RotationBox::RotationBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("RotationBox");
    setWindowTitle(tr("Rotation"));

    // Without an object main there is no layer and there are no lines, and every line operation
    // returns early.
    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_LineLayer = storage->m_p_GraphicObjectMain->CreateLayer(RotationLayerName);
        // The layer stays hidden until line mode takes the view's input for it.
        m_p_LineLayer->SetVisible(false);
        CreateDefaultLines();
    }

    // The controls must exist before SetLineModeSensitivity, which sets their enabled state.
    BuildControls();

    if (storage && storage->m_p_MessageServer) {
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageNewBuffer");
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ImageResize");
    }
    // Fits the placeholder lines to the image; this does nothing while there is no pixel buffer.
    SetLineToDefaultValue();
    SetLineModeSensitivity();
}

// The window deletes its panels before its view: an object callback still
// pointing here must go. The layer and its lines belong to the view.
RotationBox::~RotationBox() { ObjectLayerInput::Withdraw(m_p_GlobalStorage, Callback(GraphicObjectCallbackCB, this)); }

void RotationBox::CreateDefaultLines()
{
    // Placeholder positions only; SetLineToDefaultValue places the lines relative to the image
    // size.
    m_p_FirstLine = NewLine(10.0f, 10.0f, 20.0f, 20.0f);
    m_p_LineLayer->AddObject(m_p_FirstLine);
    m_p_SecondLine = NewLine(40.0f, 10.0f, 30.0f, 20.0f);
    // The second line is shown only in second-line mode, which starts off.
    m_p_SecondLine->SetVisible(m_b_SecondLineMode);
    m_p_LineLayer->AddObject(m_p_SecondLine);
}

void RotationBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    top->addWidget(BuildRotateGroup(content));
    top->addWidget(BuildLineGroup(content));
    top->addWidget(BuildMirrorGroup(content));
}

QGroupBox* RotationBox::BuildRotateGroup(QWidget* content)
{
    QGroupBox* rotate = new QGroupBox(tr("Rotate"), content);
    QHBoxLayout* rotateRow = new QHBoxLayout(rotate);
    QUIconButton* b90 = new QUIconButton(rotate, "Rotate90", "90", 0, nullptr);
    QUIconButton* b180 = new QUIconButton(rotate, "Rotate180", "180", 0, nullptr);
    QUIconButton* b270 = new QUIconButton(rotate, "Rotate270", "270", 0, nullptr);
    rotateRow->addWidget(b90);
    rotateRow->addWidget(b180);
    rotateRow->addWidget(b270);
    rotateRow->addWidget(new QtUtilSpacer(true, false, rotate));
    m_p_AngleField = new QLineEdit("0.0", rotate);
    m_p_AngleField->setObjectName("AngleField");
    // Wide enough for about four of the widest characters.
    m_p_AngleField->setMaximumWidth(4 * QtUtility::MaximalFontWidth(this));
    m_p_AngleField->setToolTip(tr("Angle in degrees, clockwise"));
    rotateRow->addWidget(m_p_AngleField);
    QUIconButton* freeAngle = new QUIconButton(rotate, "RotateFree", tr("Free Angle"), 0, nullptr);
    freeAngle->setObjectName("RotateFreeButton");
    rotateRow->addWidget(freeAngle);
    connect(b90, &QUIconButton::clicked, this, &RotationBox::Rotate90);
    connect(b180, &QUIconButton::clicked, this, &RotationBox::Rotate180);
    connect(b270, &QUIconButton::clicked, this, &RotationBox::Rotate270);
    connect(freeAngle, &QUIconButton::clicked, this, &RotationBox::RotateFree);
    return rotate;
}

QGroupBox* RotationBox::BuildLineGroup(QWidget* content)
{
    QGroupBox* line = new QGroupBox(tr("Line Correction Rotation"), content);
    QVBoxLayout* lineColumn = new QVBoxLayout(line);
    m_p_LineModeBox = NewNamed<QCheckBox>("LineModeBox", tr("Enable"), line);
    m_p_HorizontalButton = NewNamed<QPushButton>("HorizontalButton", tr("Rotate that line is horizontal"), line);
    m_p_VerticalButton = NewNamed<QPushButton>("VerticalButton", tr("Rotate that line is vertical"), line);
    lineColumn->addWidget(m_p_LineModeBox);
    lineColumn->addWidget(m_p_HorizontalButton);
    lineColumn->addWidget(m_p_VerticalButton);
    lineColumn->addWidget(BuildGeometricGroup(line));
    connect(m_p_LineModeBox, &QCheckBox::toggled, this, &RotationBox::LineModeToggled);
    connect(m_p_HorizontalButton, &QPushButton::clicked, this, &RotationBox::RotateToHorizontal);
    connect(m_p_VerticalButton, &QPushButton::clicked, this, &RotationBox::RotateToVertical);
    return line;
}

// Keystone correction from the two lines.
QGroupBox* RotationBox::BuildGeometricGroup(QWidget* line)
{
    m_p_GeometricGroup = new QGroupBox(tr("Geometric Correction"), line);
    m_p_GeometricGroup->setObjectName("GeometricGroup");
    QVBoxLayout* geometricColumn = new QVBoxLayout(m_p_GeometricGroup);
    m_p_SecondLineModeBox = NewNamed<QCheckBox>("SecondLineModeBox", tr("Enable"), m_p_GeometricGroup);
    m_p_AdjustHorizontalButton =
        NewNamed<QPushButton>("AdjustHorizontalButton", tr("Adjust that lines are horizontal"), m_p_GeometricGroup);
    m_p_AdjustVerticalButton =
        NewNamed<QPushButton>("AdjustVerticalButton", tr("Adjust that lines are vertical"), m_p_GeometricGroup);
    geometricColumn->addWidget(m_p_SecondLineModeBox);
    geometricColumn->addWidget(m_p_AdjustHorizontalButton);
    geometricColumn->addWidget(m_p_AdjustVerticalButton);
    m_p_AdjustProblem = NewNamed<QLabel>("AdjustProblem", QString(), m_p_GeometricGroup);
    m_p_AdjustProblem->setTextFormat(Qt::PlainText);
    m_p_AdjustProblem->setWordWrap(true);
    m_p_AdjustProblem->hide();
    geometricColumn->addWidget(m_p_AdjustProblem);
    connect(m_p_SecondLineModeBox, &QCheckBox::toggled, this, &RotationBox::SecondLineModeToggled);
    connect(m_p_AdjustHorizontalButton, &QPushButton::clicked, this, &RotationBox::AdjustToHorizontal);
    connect(m_p_AdjustVerticalButton, &QPushButton::clicked, this, &RotationBox::AdjustToVertical);
    return m_p_GeometricGroup;
}

QGroupBox* RotationBox::BuildMirrorGroup(QWidget* content)
{
    QGroupBox* mirror = new QGroupBox(tr("Mirror"), content);
    QHBoxLayout* mirrorRow = new QHBoxLayout(mirror);
    QUIconButton* mirrorX = new QUIconButton(mirror, "MirrorX", tr("Left <-> Right"), 0, nullptr);
    QUIconButton* mirrorY = new QUIconButton(mirror, "MirrorY", tr("Top <-> Buttom"), 0, nullptr);
    mirrorRow->addWidget(mirrorX);
    mirrorRow->addWidget(mirrorY);
    connect(mirrorX, &QUIconButton::clicked, this, &RotationBox::MirrorX);
    connect(mirrorY, &QUIconButton::clicked, this, &RotationBox::MirrorY);
    return mirror;
}

// ---- image operations

void RotationBox::ImageChanged()
{
    m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}

void RotationBox::TakeNewImage(PixelBuffer* image)
{
    // The frame gets the new buffer, then a full redraw shows it, and the other panels are told.
    m_p_GlobalStorage->m_p_ImageFrame->ReplacePixelbuffer(image);
    m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(true);
    ImageChanged();
}

void RotationBox::ShowTooLarge(const QString& what) { ImageOperationSupport::ShowTooLarge(this, what); }

void RotationBox::RotateFixedAngle(int degrees)
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_PixelBuffer)
        return;
    {
        ImageOperationSupport::WaitCursor wait;
        // A result of zero means the buffer was not turned, so there is no redraw and no message;
        // the wait cursor ends with the block either way.
        if (m_p_GlobalStorage->m_p_PixelBuffer->Rotate(degrees) == 0)
            return;
        m_p_GlobalStorage->m_p_ImageFrame->ChangeImageDimensions();
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(true);
    }
    ImageChanged();
}

void RotationBox::RotateFree()
{
    const QString text = m_p_AngleField->text();
    if (text.isEmpty())
        return;
    bool ok = false;
    // Example: "90" gives ok and radians of about 1.5708; "0" and unreadable text return; "1e308"
    // is finite, but times Pi it overflows to infinity and returns.
    const double degrees = text.toDouble(&ok);
    // "inf" and "nan" read as numbers but name no angle; nor does a number
    // so large that it has no radians.
    const double radians = degrees * Pi / 180.0;
    if (!ok || degrees == 0.0 || !std::isfinite(radians))
        return;
    RotateByRadians(radians);
}

void RotationBox::RotateByRadians(double angle)
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_PixelBuffer)
        return;
    PixelBuffer* turned = nullptr;
    {
        ImageOperationSupport::WaitCursor wait;
        // The double overload returns a new buffer, or null when it fails; the block closes first,
        // so the wait cursor is gone before any message window.
        turned = m_p_GlobalStorage->m_p_PixelBuffer->Rotate(angle);
    }
    // A finite angle fails only when the turned bounding box is too large
    // to be held.
    if (!turned) {
        ShowTooLarge(tr("Rotation"));
        return;
    }
    TakeNewImage(turned);
}

void RotationBox::MirrorX() { Mirror(true); }
void RotationBox::MirrorY() { Mirror(false); }

// Mirrors change the image in place and keep its size; the correction
// lines stay where they are.
void RotationBox::Mirror(bool leftRight)
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_PixelBuffer)
        return;
    {
        ImageOperationSupport::WaitCursor wait;
        PixelBuffer* image = m_p_GlobalStorage->m_p_PixelBuffer;
        if (leftRight)
            image->MirrorX();
        else
            image->MirrorY();
    }
    // The size is kept, so a redraw suffices and the frame's dimensions need no update.
    m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
    ImageChanged();
}

double RotationBox::CalculateLineAngle()
{
    if (!m_p_FirstLine)
        return 0.0;
    GeoCoordinate a = m_p_FirstLine->GetStartPoint();
    GeoCoordinate b = m_p_FirstLine->GetEndPoint();
    // Vertical and horizontal lines are answered directly, without atan2.
    if (a.GetX() == b.GetX())
        return HalfPi;
    if (a.GetY() == b.GetY())
        return 0.0;
    // With a as the left end, dx is positive, so atan2 lies in (-pi/2, pi/2).
    if (a.GetX() > b.GetX())
        std::swap(a, b);
    // Image y grows downward, so a.y - b.y measures the rise as seen on screen. Example: a=(0,10)
    // and b=(10,0) give pi/4, while a=(0,0) and b=(10,10) give -pi/4, which becomes 7pi/4.
    const float dy = a.GetY() - b.GetY();
    const float dx = b.GetX() - a.GetX();
    double angle = std::atan2((double)dy, (double)dx);
    if (angle < 0.0)
        angle += TwoPi;
    return angle;
}

void RotationBox::RotateToHorizontal() { RotateByRadians(CalculateLineAngle()); }

void RotationBox::RotateToVertical()
{
    // The line's angle lies in [0, pi/2] or (3pi/2, 2pi). Example: pi/4 gives -pi/4, which is
    // raised to 7pi/4. 7pi/4 gives 5pi/4, and adding pi makes 9pi/4, then pi/4. Adding pi does not
    // change a line, only which way it is turned.
    double a = CalculateLineAngle() - HalfPi;
    if (a > HalfPi && a < ThreeHalfPi)
        a += Pi;
    if (a < 0.0)
        a += TwoPi;
    else if (a > TwoPi)
        a -= TwoPi;
    RotateByRadians(a);
}

QString RotationBox::AdjustRefusalText(PixelBufferDistortion::Refusal refusal, bool vertical)
{
    using R = PixelBufferDistortion::Refusal;
    QString why;
    // Each known refusal gets its reason followed by a hint about how to draw the lines; any other
    // refusal gets only the no-picture sentence.
    if (refusal == R::NoCrossing)
        why = tr("Nothing was changed: the two lines are parallel (or one has no length), so they meet nowhere.");
    else if (refusal == R::MeetLevel)
        why = vertical ? tr("Nothing was changed: the two lines, extended, meet within the picture's height.")
                       : tr("Nothing was changed: the two lines, extended, meet within the picture's width.");
    else if (refusal == R::NoStretch)
        why = tr("Nothing was changed: the lines allow no correction of this picture.");
    else
        return tr("Nothing was changed: there is no picture to correct.");
    return why + " "
           + (vertical ? tr("To make them vertical, draw them along two edges that should be vertical, so that, "
                            "extended, they meet above or below the picture.")
                       : tr("To make them horizontal, draw them along two edges that should be horizontal, so "
                            "that, extended, they meet left or right of the picture."));
}

void RotationBox::AdjustToHorizontal() { Adjust(false); }
void RotationBox::AdjustToVertical() { Adjust(true); }

void RotationBox::Adjust(bool vertical)
{
    // Both lines must exist, because the correction always takes two.
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_PixelBuffer || !m_p_FirstLine || !m_p_SecondLine)
        return;
    // The line geometry is copied before the wait cursor and the long computation start.
    const GeoLine first = m_p_FirstLine->GetLine(), second = m_p_SecondLine->GetLine();
    // The distortion object must outlive the call, since WasTooLarge and GetRefusal are asked
    // about that same call afterwards.
    PixelBufferDistortion distortion;
    PixelBuffer* corrected = nullptr;
    {
        ImageOperationSupport::WaitCursor wait;
        PixelBuffer* image = m_p_GlobalStorage->m_p_PixelBuffer;
        corrected = vertical ? distortion.AdjustLinesToVertical(image, first, second)
                             : distortion.AdjustLinesToHorizontal(image, first, second);
    }
    if (!corrected) {
        // A result beyond the limits is said in a window, as for the other
        // operations; lines that allow no correction are said in the panel,
        // with how they must lie, since a button that does nothing looks broken.
        if (distortion.WasTooLarge()) {
            m_p_AdjustProblem->hide();
            ShowTooLarge(tr("Geometric Correction"));
        } else {
            m_p_AdjustProblem->setText(AdjustRefusalText(distortion.GetRefusal(), vertical));
            m_p_AdjustProblem->show();
        }
        return;
    }
    // A success clears any explanation left by an earlier refusal.
    m_p_AdjustProblem->hide();
    TakeNewImage(corrected);
}

// ---- the lines

void RotationBox::SetLineToDefaultValue()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_PixelBuffer || !m_p_FirstLine || !m_p_SecondLine)
        return;
    // Positions are fractions of the image, in integer arithmetic. Example: w=1000 and h=500 give
    // the first line (400,100)-(500,350) and the second (900,100)-(800,400); w=7 gives 4*7/10 = 2.
    const int w = m_p_GlobalStorage->m_p_PixelBuffer->GetWidth();
    const int h = m_p_GlobalStorage->m_p_PixelBuffer->GetHeight();
    RectRegion first, second;
    first.SetXYXY(4 * w / 10, 2 * h / 10, 5 * w / 10, 7 * h / 10);
    m_p_FirstLine->SetSize(first);
    second.SetXYXY(9 * w / 10, 2 * h / 10, 8 * w / 10, 8 * h / 10);
    m_p_SecondLine->SetSize(second);
    // The frame may be missing, for instance during construction, so the redraw is skipped then.
    if (m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(true);
}

void RotationBox::ReceivedNewImageSize()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_PixelBuffer || !m_p_FirstLine || !m_p_SecondLine)
        return;
    // The lines stay where they are as long as both bounding boxes fit the new image; otherwise
    // both are reset. Example: after 1000x500 becomes 500x1000, the second line's x of 800 to 900
    // no longer fits.
    RectRegion image;
    image.SetXYWH(0, 0, m_p_GlobalStorage->m_p_PixelBuffer->GetWidth(),
                  m_p_GlobalStorage->m_p_PixelBuffer->GetHeight());
    if (!image.ContainsRegion(m_p_FirstLine->GetSize()) || !image.ContainsRegion(m_p_SecondLine->GetSize()))
        SetLineToDefaultValue();
}

void RotationBox::OnMessageReceive(QString name, void*)
{
    if (name == "ImageResize" || name == "ImageNewBuffer")
        ReceivedNewImageSize();
}

void RotationBox::SetLineModeSensitivity()
{
    // The adjust buttons follow second-line mode, but they are reachable only when line mode also
    // enables their group, since a disabled Qt group disables its children.
    m_p_HorizontalButton->setEnabled(m_b_LineMode);
    m_p_VerticalButton->setEnabled(m_b_LineMode);
    m_p_GeometricGroup->setEnabled(m_b_LineMode);
    m_p_AdjustHorizontalButton->setEnabled(m_b_SecondLineMode);
    m_p_AdjustVerticalButton->setEnabled(m_b_SecondLineMode);
}

void RotationBox::LineModeToggled(bool on)
{
    // Toggled signals only on a change, and calls with the current state do nothing, so the input
    // is taken or released only when the mode really changes.
    if (on == m_b_LineMode)
        return;
    m_b_LineMode = on;
    // The layer gets the view's object input, with this panel's callback for its events; leaving
    // the mode gives the input back and hides the layer again.
    if (on)
        ObjectLayerInput::Take(m_p_GlobalStorage, m_p_LineLayer, Callback(GraphicObjectCallbackCB, this));
    else
        ObjectLayerInput::ReleaseAndHide(m_p_GlobalStorage, m_p_LineLayer);
    SetLineModeSensitivity();
}

void RotationBox::SecondLineModeToggled(bool on)
{
    m_b_SecondLineMode = on;
    // Any refusal text concerns the old line set-up, so it is cleared.
    m_p_AdjustProblem->hide();
    if (m_p_SecondLine)
        m_p_SecondLine->SetVisible(on);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(true);
    SetLineModeSensitivity();
}

void* RotationBox::GraphicObjectCallbackCB(void* panel, void* event)
{
    return static_cast<RotationBox*>(panel)->GraphicObjectCallback(static_cast<GraphicObjectMainEvent*>(event));
}

void* RotationBox::GraphicObjectCallback(GraphicObjectMainEvent* event)
{
    // Only the end of an input matters; every other event is ignored.
    if (!event || event->m_i_Type != GraphicObjectMainEvent::InputEnded)
        return nullptr;
    if (m_b_LineMode) {
        ObjectLayerInput::ReleaseAndHide(m_p_GlobalStorage, m_p_LineLayer);
        // Unchecking the box runs LineModeToggled(false) through the toggled signal, so the
        // checkbox and m_b_LineMode stay in step.
        m_p_LineModeBox->setChecked(false);
    }
    SetLineModeSensitivity();
    return nullptr;
}

void* RotationBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return static_cast<RotationBox*>(panel)->SelectionEventArrived(data);
}

// Selection events are accepted and ignored.
void* RotationBox::SelectionEventArrived(void*) { return nullptr; }

void RotationBox::hideEvent(QHideEvent* event)
{
    // Hiding the panel leaves line mode, so the view's input is not left with a layer nobody sees.
    m_p_LineModeBox->setChecked(false);
    StandardDialog::hideEvent(event);
}

// ---- documents

bool RotationBox::HasUsableLines() const
{
    // The document must give exactly two objects; both must be lines and all four ends usable.
    if (!m_p_LineLayer || m_p_LineLayer->GetObjectCount() != 2)
        return false;
    for (int i = 0; i < 2; ++i) {
        GraphicObject* object = m_p_LineLayer->GetObject(i);
        if (!object || object->GetObjectType() != GraphicObjectTypeLine)
            return false;
        GraphicObjectLine* line = static_cast<GraphicObjectLine*>(object);
        if (!IsUsablePoint(line->GetStartPoint()) || !IsUsablePoint(line->GetEndPoint()))
            return false;
    }
    return true;
}

// The two lines as one object layer; a document that holds anything else
// than two usable lines gets the default lines, as every line operation
// relies on exactly two.
const SectionTable<RotationBox>& RotationBox::Section()
{
    using T = SectionTable<RotationBox>;
    // An optional row named "ObjectLayer". It is written only when there is a layer; the write
    // returns 0 otherwise.
    static const T table{T::Optional(
        "ObjectLayer",
        [](TesselFileWriter& w, const QString& key, const RotationBox& box) {
            return box.m_p_LineLayer ? box.m_p_LineLayer->WriteFile(&w, key) : 0;
        },
        [](TesselFileWriter& r, const QString& type, RotationBox& box) {
            // A row of any other type, or a panel without a layer, is reported as not read.
            if (type != "GraphicObjectLayer" || !box.m_p_LineLayer)
                return false;
            box.m_p_LineLayer->DeleteAllObjects();
            // The pointers are cleared at once, since DeleteAllObjects removes the objects they
            // pointed to.
            box.m_p_FirstLine = box.m_p_SecondLine = nullptr;
            box.m_p_LineLayer->LoadFile(&r);
            if (box.HasUsableLines()) {
                box.m_p_FirstLine = static_cast<GraphicObjectLine*>(box.m_p_LineLayer->GetObject(0));
                box.m_p_SecondLine = static_cast<GraphicObjectLine*>(box.m_p_LineLayer->GetObject(1));
            } else {
                box.m_p_LineLayer->DeleteAllObjects();
                // A document with unusable lines gets new placeholder lines, fitted to the current
                // image.
                box.CreateDefaultLines();
                box.SetLineToDefaultValue();
            }
            return true;
        })};
    return table;
}

int RotationBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return Section().Write(writer, name, "RotationBox", *this);
}

int RotationBox::LoadFile(TesselFileWriter* reader)
{
    // Returns 0 whatever the table read.
    Section().Read(reader, *this);
    return 0;
}
